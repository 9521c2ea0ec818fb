// Reads that really fail, in runs of the binary: the fault shim fails a
// chosen call of the C library with an error number, and a limit on open
// descriptors makes opening the files directory or listing it fail.  A
// run ends complete with the right totals or in a defined stop with the
// list unchanged, never with "Complete !" over a total that lost files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace {

using qfault::complete;
using qfault::list_with;
using qfault::old_list;
using qfault::validating;
using qfault::working;

struct Tree {
  qtest::Temp_tree tree;
  Tree() { qfault::lay_out(tree); }
  qtest::Result run(const qtest::Launch& launch) const {
    return qtest::run_binary(qfault::drives(tree), qfault::args, launch);
  }
  std::string list() const { return tree.read(qfault::list_rel); }
  // A launch with the shim holding the run at the call the rule names.
  static qtest::Launch held(const std::string& rule) {
    qtest::Launch launch;
    launch.faults = rule;
    return launch;
  }
};

struct Shim_case {
  const char* what;
  std::string faults;
  std::string err;
  std::string list;
};

void PrintTo(const Shim_case& c, std::ostream* os) { *os << c.what; }

const std::vector<Shim_case> shim_cases = {
    {"list_read_fails", "pread@LIST.TXT:1:EIO", validating + "Unable to read file C:\\LISTS\\LIST.TXT\nError Code 3\n",
     old_list},
    {"size_list_read_fails", "pread@TEMP.TMP:1:EIO", working + ".Unable to read file TEMP.TMP\nError Code 5\n",
     old_list},
    {"listing_fails_part_way", "readdir@FILES:2:EIO", working + "Unable to read file D:\\FILES\nError Code 3\n",
     old_list},
    {"status_of_a_file_fails", "fstatat@B.TXT:1:EIO", working + "Unable to read file B.TXT\nError Code 3\n", old_list},
    {"status_of_a_file_is_denied", "fstatat@A.TXT:1:EACCES", working + "Unable to read file A.TXT\nError Code 3\n",
     old_list},
    // "No such file" is the one answer that means a file is not there.
    {"file_vanished", "fstatat@B.TXT:1:ENOENT", complete,
     list_with("1,000" + std::string(15, ' '), "1" + std::string(15, ' '))},
    {"status_of_the_files_directory_fails", "stat@/FILES:1:EIO",
     working + "chdir(): Input/output error\nError Code 2\n", old_list},
    // The bytes field goes in as one write: when it is torn, half of it
    // written and the rest refused, the old field is put back.
    {"bytes_field_torn", "pwrite@LIST.TXT:1:short,pwrite@LIST.TXT:2:EIO",
     working + "...Unable to write file C:\\LISTS\\LIST.TXT\nError Code 3\n", old_list},
    {"count_field_torn", "pwrite@LIST.TXT:2:short,pwrite@LIST.TXT:3:EIO",
     working + "...Unable to write file C:\\LISTS\\LIST.TXT\nError Code 3\n", list_with(qfault::new_bytes, "9")},
    // Once locked, the list is opened by its name again to see that the
    // name still reaches the file locked: a failure there (the third open
    // of the list, or the status of the file it opened) tells nothing of
    // another run's list in its place, and stops the run.
    {"list_named_again_cannot_be_opened", "open@LIST.TXT:3:ESTALE", qtest::banner() + "Error Code 3\n", old_list},
    {"status_of_list_named_again_fails", "fstat@LIST.TXT:6:ESTALE", qtest::banner() + "Error Code 3\n", old_list},
    {"nothing_fails", "pread@NO SUCH FILE:1:EIO", complete, qfault::done_list},
};

class Shim_fault : public testing::TestWithParam<Shim_case> {};

TEST_P(Shim_fault, EndsDefinedAndLeavesTheListAlone) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const Shim_case& c = GetParam();
  Tree t;
  qtest::Launch launch;
  launch.faults = c.faults;
  qtest::Result r = t.run(launch);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(t.list(), c.list);
}

INSTANTIATE_TEST_SUITE_P(EachCall, Shim_fault, testing::ValuesIn(shim_cases),
                         [](const testing::TestParamInfo<Shim_case>& info) { return info.param.what; });

// Every limit on open descriptors, from none beyond the standard three
// up to the first that lets the run complete: the run stops where an open
// fails, or where opening or listing the files directory fails, or
// completes with the right totals.
TEST(Descriptor_limit, EveryLimitEndsDefined) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::limits_bind_wine);
  const std::vector<std::string> stops = {
      "Error Code 3\n",
      validating + "Validation Successful!\nWorkingUnable to read file D:\\FILES\nError Code 3\n",
      "Unable to open file C:\\LISTS\\LIST.TXT\nAborting program\nError Code 3\n",
  };
  bool directory_unreadable = false;
  bool completed = false;
  for (std::uint64_t limit = 3; limit <= 16 && !completed; ++limit) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Tree t;
    qtest::Launch launch;
    launch.limits = {{RLIMIT_NOFILE, limit}};
    qtest::Result r = t.run(launch);
    // Too few for the loader to start the binary at all.
    if (r.status == 127) continue;
    EXPECT_EQ(r.status, 0);
    completed = r.err == complete;
    if (completed) {
      EXPECT_EQ(t.list(), qfault::done_list);
      continue;
    }
    directory_unreadable = directory_unreadable || r.err == stops[1];
    bool defined = r.err == qtest::banner() + stops[0] || r.err == stops[1] || r.err == qtest::banner() + stops[2];
    EXPECT_TRUE(defined) << r.err;
    EXPECT_EQ(t.list(), old_list);
  }
  EXPECT_TRUE(directory_unreadable) << "no limit made the files directory unreadable";
  EXPECT_TRUE(completed) << "no limit let the run complete";
}

// A file size limit that a number field crosses: the write stops at the
// limit, the field is put back, and the run stops with code 3 (the bytes
// total, written before, stays when the count is the field that crosses).
// Without the signal ignored, the run would die half-way through the
// field and leave new digits followed by old ones.
struct Size_limit_case {
  const char* what;
  std::size_t filler;  // bytes of a first line that move the fields on
  std::uint64_t limit;
  std::string err;
  std::string list;  // after the filler
};

void PrintTo(const Size_limit_case& c, std::ostream* os) { *os << c.what; }

class Size_limit : public testing::TestWithParam<Size_limit_case> {};

// The bytes field starts 108 bytes into the list, the count field 172.
const std::string write_stop = working + "...Unable to write file C:\\LISTS\\LIST.TXT\nError Code 3\n";
const std::vector<Size_limit_case> size_limit_cases = {
    {"bytes_field_crosses", 4096 - 108 - 3, 4096, write_stop, old_list},
    {"count_field_crosses", 4096 - 172 - 1, 4096, write_stop, list_with(qfault::new_bytes, "9")},
    {"no_field_reaches_it", 4096 - 172 - 1, 1 << 20, complete, qfault::done_list},
};

TEST_P(Size_limit, FieldIsPutBackAndTheRunStops) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::limits_bind_wine);
  const Size_limit_case& c = GetParam();
  const std::string filler = std::string(c.filler - 2, '-') + "\r\n";
  qtest::Temp_tree tree;
  qfault::lay_out(tree, filler + old_list);
  qtest::Launch launch;
  launch.limits = {{RLIMIT_FSIZE, c.limit}};
  qtest::Result r = qtest::run_binary(qfault::drives(tree), qfault::args, launch);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(tree.read(qfault::list_rel), filler + c.list);
}

INSTANTIATE_TEST_SUITE_P(EachField, Size_limit, testing::ValuesIn(size_limit_cases),
                         [](const testing::TestParamInfo<Size_limit_case>& info) { return info.param.what; });

// A list whose field lies past its end, at a size limit: the write that
// would lengthen it fails, and the list keeps its length.
TEST(Size_limit, ListIsNotLengthenedPastTheLimit) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::limits_bind_wine);
  const std::string list = "A.TXT\r\nB.TXT\r\nTotal Bytes in this Directory:" + std::string(30, ' ') +
                           "\r\nTotal Files in this Directory:";
  qtest::Temp_tree tree;
  qfault::lay_out(tree, list);
  qtest::Launch launch;
  launch.limits = {{RLIMIT_FSIZE, list.size() + 5}};
  qtest::Result r = qtest::run_binary(qfault::drives(tree), qfault::args, launch);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, write_stop);
  std::string bytes_written = "A.TXT\r\nB.TXT\r\nTotal Bytes in this Directory:  1,234" + std::string(23, ' ') +
                              "\r\nTotal Files in this Directory:";
  EXPECT_EQ(tree.read(qfault::list_rel), bytes_written);
}

// The shim's "stop" action holds a run just before a chosen call while
// the test looks at it, and the run goes on once continued.
TEST(Held_run, WaitsAtTheChosenCallAndGoesOn) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  Tree t;
  qtest::Running run(qfault::drives(t.tree), qfault::args, Tree::held("pread@LIST.TXT:1:stop"));
  ASSERT_TRUE(run.wait_stopped());
  // Held at the first read of the list: TEMP.TMP is there, nothing is
  // validated yet.
  EXPECT_TRUE(t.tree.exists(qfault::temp_rel));
  EXPECT_EQ(t.list(), old_list);
  run.resume();
  qtest::Result r = run.finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, complete);
  EXPECT_EQ(t.list(), qfault::done_list);
  EXPECT_FALSE(t.tree.exists(qfault::temp_rel));
}

// A number line read back that holds no digit is no number: the run is
// held just before it reads the bytes total's line back, the line is
// emptied meanwhile, and the run stops with code 5 instead of writing
// blanks into the list.
TEST(Held_run, NumberLineWithoutADigitIsAReadFailure) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  Tree t;
  qtest::Running run(qfault::drives(t.tree), qfault::args, Tree::held("pread@TEMP.TMP:3:stop"));
  ASSERT_TRUE(run.wait_stopped());
  ASSERT_EQ(t.tree.read(qfault::temp_rel), "1234\r\n");
  t.tree.write(qfault::temp_rel, "");
  run.resume();
  qtest::Result r = run.finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, working + "...Unable to read file TEMP.TMP\nError Code 5\n");
  EXPECT_EQ(t.list(), old_list);
}

// --check reads the list again for its comparison.  On a list longer than
// a stream's block that read is not served from the block still held: each
// failing read of the list, whichever it is, ends with code 3, one of them
// during the comparison itself, and the list is never written.
TEST(Check_read, EveryFailingReadOfTheListStops) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const std::string list = std::string(70'000, '-') + "\r\n" + old_list;
  const std::string stopped = "Unable to read file C:\\LISTS\\LIST.TXT\nError Code 3\n";
  bool during_comparison = false;
  for (int n = 1; n <= 12 && !during_comparison; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    qtest::Temp_tree tree;
    qfault::lay_out(tree, list);
    qtest::Launch launch;
    launch.faults = "pread@LIST.TXT:" + std::to_string(n) + ":EIO";
    qtest::Result r = qtest::run_binary(qfault::drives(tree), {"--check", qfault::args[0], qfault::args[1]}, launch);
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), stopped.size())), stopped);
    during_comparison = r.err.find("Checking..\n" + stopped) != std::string::npos;
    EXPECT_EQ(tree.read(qfault::list_rel), list);
  }
  EXPECT_TRUE(during_comparison) << "no failing read met the comparison";
}

}  // namespace
