// An open directory of the host: its listing gives back what it opened
// however its caller leaves it, its status queries made many at once
// answer as those made one at a time, and it tells another's claim of a
// file from the asker's own lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_filesystem.h"
#include "tests/support.h"

namespace {

// The number the next descriptor opened gets: it rises with every one leaked.
int lowest_free_descriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

// A caller that throws part-way (out of memory while it keeps a name)
// leaks no descriptor, so a long run that recovers keeps all of its own.
TEST(Dir_listing, ClosesWhatItOpenedWhenTheCallerThrows) {
  qtest::Temp_tree tree;
  tree.write("D/A.TXT", "1");
  tree.write("D/B.TXT", "2");
  const dos::host::Dir dir(tree.at("D"));
  ASSERT_TRUE(dir.is_open());
  const int before = lowest_free_descriptor();
  ASSERT_GE(before, 0);

  for (int i = 0; i < 3; ++i) {
    EXPECT_THROW(dir.each([](std::string_view, dos::host::Hint) { throw std::runtime_error("caller gives up"); }),
                 std::runtime_error);
  }

  EXPECT_EQ(lowest_free_descriptor(), before);
  int names = 0;
  EXPECT_EQ(dir.each([&names](std::string_view, dos::host::Hint) { ++names; }), 0);
  EXPECT_EQ(names, 2);
}

// Each query of a batch, whatever its neighbours' answers, is answered as
// alone: a file, a link to one, a directory, a missing name, one too long
// for the host, the same file twice.
TEST(Dir_status, EachOfABatchAnswersAsAQueryAlone) {
  qtest::Temp_tree tree;
  tree.write("D/A.TXT", "12345");
  tree.dir("D/SUB");
  ASSERT_EQ(::symlink("A.TXT", tree.at("D/LINK.TXT").c_str()), 0);
  const std::string too_long(300, 'X');
  const std::vector<std::string_view> names{"A.TXT", "LINK.TXT", "SUB", "NONE.TXT", too_long, "A.TXT"};
  const dos::host::Dir dir(tree.at("D"));
  std::vector<dos::host::Status> statuses(names.size());
  std::vector<int> errors(names.size(), -1);
  dir.status_each(names, statuses, errors);
  for (std::size_t i = 0; i < names.size(); ++i) {
    dos::host::Status alone;
    EXPECT_EQ(errors[i], dir.status_of(names[i], alone)) << i;
    EXPECT_EQ(statuses[i].kind, alone.kind) << i;
    EXPECT_EQ(statuses[i].size, alone.size) << i;
    EXPECT_EQ(statuses[i].id, alone.id) << i;
  }
  // A name that names nothing is no failure: its file is missing.
  EXPECT_EQ(errors, (std::vector<int>{0, 0, 0, 0, ENAMETOOLONG, 0}));
  EXPECT_EQ(statuses[1].size, 5u);
  EXPECT_EQ(statuses[2].kind, dos::host::File_kind::directory);
  EXPECT_EQ(statuses[3].kind, dos::host::File_kind::missing);
}

// A file locked elsewhere is claimed, under any name that reaches it, but
// the one that the asker names as its own, which its own lock holds, is
// not: a link to a run's locked list is no other run's "TEMP.TMP".
TEST(Dir_claims, TheFileNamedUnclaimedIsNeverClaimed) {
  qtest::Temp_tree tree;
  tree.write("L/LIST.TXT", "list");
  tree.write("L/OTHER.TXT", "other");
  tree.dir("D");
  ASSERT_EQ(::symlink("../L/LIST.TXT", tree.at("D/TEMP.TMP").c_str()), 0);
  ASSERT_EQ(::link(tree.at("L/LIST.TXT").c_str(), tree.at("D/HARD.TMP").c_str()), 0);
  const int locked = ::open(tree.at("L/LIST.TXT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(locked, &st), 0);
  const dos::host::File_id list{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  ASSERT_EQ(::stat(tree.at("L/OTHER.TXT").c_str(), &st), 0);
  const dos::host::File_id other{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  const dos::host::Dir dir(tree.at("D"));

  EXPECT_TRUE(dir.claimed_elsewhere("TEMP.TMP", other));
  EXPECT_TRUE(dir.claimed_elsewhere("HARD.TMP", other));
  EXPECT_FALSE(dir.claimed_elsewhere("TEMP.TMP", list));
  EXPECT_FALSE(dir.claimed_elsewhere("HARD.TMP", list));
  ::close(locked);
  EXPECT_FALSE(dir.claimed_elsewhere("TEMP.TMP", other));
}

}  // namespace
