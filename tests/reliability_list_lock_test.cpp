// The list's exclusive lock is held through a descriptor open for
// writing: NFS carries an exclusive flock as a lock of a byte range,
// which it grants on no other.  The run is held by the fault shim once it
// holds the lock, and its descriptors are read from /proc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace {

// The open flags of the descriptor of process pid through which it holds
// an exclusive flock on the file of this inode, or nothing.
std::optional<int> flags_of_lock_holder(int pid, ino_t inode) {
  const std::string suffix = ":" + std::to_string(inode) + " ";
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo")) {
    std::ifstream info(entry.path());
    std::optional<int> flags;
    bool holds = false;
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("flags:", 0) == 0) flags = std::stoi(line.substr(6), nullptr, 8);
      // "lock:\t1: FLOCK  ADVISORY  WRITE PID MAJOR:MINOR:INODE 0 EOF"
      holds = holds || (line.rfind("lock:", 0) == 0 && line.find("FLOCK") != std::string::npos &&
                        line.find("WRITE") != std::string::npos && line.find(suffix) != std::string::npos);
    }
    if (holds) return flags;
  }
  return std::nullopt;
}

TEST(List_lock, IsHeldThroughADescriptorOpenForWriting) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  qtest::Temp_tree tree;
  qfault::lay_out(tree);
  struct stat list {};
  ASSERT_EQ(::stat(tree.at(qfault::list_rel).c_str(), &list), 0);
  // Held as it empties TEMP.TMP for the size list, the list locked.
  qtest::Launch hold;
  hold.faults = "open@TEMP.TMP:2:stop";
  qtest::Running run(qfault::drives(tree), qfault::args, hold);
  ASSERT_TRUE(run.wait_stopped());
  std::optional<int> flags = flags_of_lock_holder(run.pid(), list.st_ino);
  run.resume();
  qtest::Result r = run.finish();

  ASSERT_TRUE(flags.has_value()) << "no descriptor of the run holds an exclusive lock on the list";
  EXPECT_EQ(*flags & O_ACCMODE, O_RDWR);
  EXPECT_EQ(r.err, qfault::complete);
}

}  // namespace
