// A write that fails must end the run with stop 3 naming the file, never
// with "Complete !" over a total that lost lines.  In-process runs make
// one chosen host write fail through the platform's fault seam; one run
// of the binary meets a really full filesystem.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace {

using qfault::list_with;
using qfault::new_bytes;
using qfault::new_count;
using qfault::old_list;
const std::string head = qfault::working;

struct Fault_case {
  const char* what;
  int nth;          // the host write that fails
  int extra_files;  // files beyond A.TXT and B.TXT matched by an entry "*.DAT"
  std::string err;   // standard error after "Working"
  std::string list;  // the list afterwards
  dos::Faults::Operation kind = dos::Faults::write;
};

// The host writes of a run, in order: the size list when "TEMP.TMP" is
// closed after the scan (more than one for a size list past the stream's
// block), the bytes number line at its close, the count number line at
// its close, then the bytes field and the count field into the list, each
// in one write.  A torn write puts down half its bytes before it fails: a
// field is then put back as it was.
const std::vector<Fault_case> fault_cases = {
    {"size list", 1, 0, ".Unable to write file TEMP.TMP\nError Code 3\n", old_list},
    {"size list's first block of many", 1, 7000, ".Unable to write file TEMP.TMP\nError Code 3\n", old_list},
    {"size list's last block of many", 2, 7000, ".Unable to write file TEMP.TMP\nError Code 3\n", old_list},
    {"bytes number line", 2, 0, "...Unable to write file TEMP.TMP\nError Code 3\n", old_list},
    // Both numbers are through "TEMP.TMP" before anything goes into the
    // list: it keeps its old totals.
    {"count number line", 3, 0, "...Unable to write file TEMP.TMP\nError Code 3\n", old_list},
    {"bytes total into the list", 4, 0, "...Unable to write file C:\\LISTS\\LIST.TXT\nError Code 3\n", old_list},
    {"count into the list", 5, 0, "...Unable to write file C:\\LISTS\\LIST.TXT\nError Code 3\n",
     list_with(new_bytes, "9")},
    {"bytes total into the list torn", 4, 0, "...Unable to write file C:\\LISTS\\LIST.TXT\nError Code 3\n", old_list,
     dos::Faults::torn_write},
    {"count into the list torn", 5, 0, "...Unable to write file C:\\LISTS\\LIST.TXT\nError Code 3\n",
     list_with(new_bytes, "9"), dos::Faults::torn_write},
    {"size list torn", 1, 0, ".Unable to write file TEMP.TMP\nError Code 3\n", old_list, dos::Faults::torn_write},
};

void PrintTo(const Fault_case& c, std::ostream* os) { *os << c.what; }

class Write_fault : public testing::TestWithParam<Fault_case> {};

TEST_P(Write_fault, StopsWithCodeThreeAndNamesTheFile) {
  const Fault_case& c = GetParam();
  qtest::Temp_tree tree;
  auto with_entries = [&c](std::string list) {
    if (c.extra_files > 0) list.insert(list.find("Total Bytes"), "*.DAT\r\n");
    return list;
  };
  tree.write("c/LISTS/LIST.TXT", with_entries(old_list));
  tree.sized("d/FILES/A.TXT", 1000);
  tree.sized("d/FILES/B.TXT", 234);
  for (int i = 0; i < c.extra_files; ++i) tree.write("d/FILES/F" + std::to_string(i) + ".DAT", "");

  dos::System sys(dos::parse_drive_table("C=" + tree.at("c") + ";D=" + tree.at("d")));
  sys.faults().fail(c.kind, c.nth);
  qtest::In_process r = qtest::run_in_process(sys, {"quorvex", "C:\\LISTS\\LIST.TXT", "D:\\FILES"});

  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.result.out, "");
  EXPECT_EQ(r.result.err, head + c.err);
  EXPECT_EQ(tree.read("c/LISTS/LIST.TXT"), with_entries(c.list));
  EXPECT_TRUE(tree.exists("c/LISTS/TEMP.TMP"));
}

INSTANTIATE_TEST_SUITE_P(EachWrite, Write_fault, testing::ValuesIn(fault_cases),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

// The same run with no fault armed completes: the rows above fail only
// through the write they arm.
TEST(Write_fault, NoneArmedCompletes) {
  qtest::Temp_tree tree;
  tree.write("c/LISTS/LIST.TXT", old_list);
  tree.sized("d/FILES/A.TXT", 1000);
  tree.sized("d/FILES/B.TXT", 234);
  dos::System sys(dos::parse_drive_table("C=" + tree.at("c") + ";D=" + tree.at("d")));
  qtest::In_process r = qtest::run_in_process(sys, {"quorvex", "C:\\LISTS\\LIST.TXT", "D:\\FILES"});
  EXPECT_EQ(r.code, std::nullopt);
  EXPECT_EQ(r.result.err, head + "....Complete !\n");
  EXPECT_EQ(tree.read("c/LISTS/LIST.TXT"), list_with(new_bytes, new_count));
  EXPECT_FALSE(tree.exists("c/LISTS/TEMP.TMP"));
}

// A tmpfs of 64 KiB mounted for the list's directory and filled up, so
// that "TEMP.TMP" can be created but not written.  Unmounted when done.
class Full_filesystem {
 public:
  explicit Full_filesystem(const std::string& dir) : dir_(dir) {
    if (::geteuid() != 0) {
      why_not_ = "mounting a small tmpfs needs root";
      return;
    }
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
      why_not_ = std::string("mount of a tmpfs failed: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~Full_filesystem() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  Full_filesystem(const Full_filesystem&) = delete;
  Full_filesystem& operator=(const Full_filesystem&) = delete;

  const std::string& why_not() const { return why_not_; }
  // Writes a filler file until the filesystem refuses more.
  void fill() const {
    std::ofstream filler(dir_ + "/FILLER.BIN", std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }

 private:
  std::string dir_;
  std::string why_not_;
  bool mounted_ = false;
};

TEST(Write_fault, FullFilesystemStopsBeforeComplete) {
  qtest::Temp_tree tree;
  tree.dir("c/LISTS");
  Full_filesystem full(tree.at("c/LISTS"));
  if (!full.why_not().empty()) GTEST_SKIP() << full.why_not();
  tree.write("c/LISTS/LIST.TXT", old_list);
  full.fill();
  tree.sized("d/FILES/A.TXT", 1000);
  tree.sized("d/FILES/B.TXT", 234);

  qtest::Result r = qtest::run_binary("C=" + tree.at("c") + ";D=" + tree.at("d"),
                                      {"C:\\LISTS\\LIST.TXT", "D:\\FILES"});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, head + ".Unable to write file TEMP.TMP\nError Code 3\n");
  EXPECT_EQ(tree.read("c/LISTS/LIST.TXT"), old_list);
}

}  // namespace
