// Another run's "TEMP.TMP" is never counted: a run whose files directory
// is the directory of another run's list is held by the fault shim
// between its scan and its end, with its "TEMP.TMP" claimed, while this
// run searches that directory.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace {

struct Searcher_case {
  const char* what;
  std::vector<std::string> options;
  std::string out;  // standard output of the run that searches
  std::string err_tail;  // its standard error after "Working" or "Checking"
  // Fault-shim rules for the run that searches: a claim is asked of the
  // lock even when the status of the file cannot be had.
  std::string faults{};
};

void PrintTo(const Searcher_case& c, std::ostream* os) { *os << c.what; }

const std::string checked = "Checking..\n"
                            "Total Bytes in this Directory:  1,234 (list holds: 999)\n"
                            "Total Files in this Directory:  2 (list holds: 9)\n";

// Every status query of the claimed file by its descriptor fails.
const std::string unqueried = "fstat@FILES/TEMP.TMP:1:EIO,fstat@FILES/TEMP.TMP:2:EIO,fstat@FILES/TEMP.TMP:3:EIO";

const std::vector<Searcher_case> searcher_cases = {
    {"a run that updates its list", {"--missing", "--unlisted"}, "missing TEMP.TMP\nmissing *.TMP\nunlisted OTHER.LST\n",
     "Working....Complete !\n"},
    {"a check", {"--check"}, "", checked},
    {"a run that cannot query its status", {"--missing", "--unlisted"},
     "missing TEMP.TMP\nmissing *.TMP\nunlisted OTHER.LST\n", "Working....Complete !\n", unqueried},
    {"a check that cannot query its status", {"--check"}, "", checked, unqueried},
};

// The list names A.TXT, B.TXT, TEMP.TMP and "*.TMP"; the files directory
// holds A.TXT, B.TXT, the other run's list and its claimed "TEMP.TMP".
const std::string searched_list =
    "Listing of the collection\r\n"
    "A.TXT       first file\r\n"
    "B.TXT       second file\r\n"
    "TEMP.TMP    not a file of the collection\r\n"
    "*.TMP       nor are these\r\n"
    "Total Bytes in this Directory:  999                           \r\n"
    "Total Files in this Directory:  9                             \r\n";

class Claimed_elsewhere : public testing::TestWithParam<Searcher_case> {};

TEST_P(Claimed_elsewhere, IsNeitherCountedNorNamed) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const Searcher_case& c = GetParam();
  qtest::Temp_tree tree;
  qfault::lay_out(tree, searched_list);
  tree.write("d/FILES/OTHER.LST", qfault::old_list);
  tree.sized("c/ELSEWHERE/A.TXT", 5);
  // The other run has written its size list, 8 bytes, and waits to
  // delete its "TEMP.TMP".
  qtest::Launch hold;
  hold.faults = "unlink@TEMP.TMP:1:stop";
  qtest::Running other(qfault::drives(tree), {"D:\\FILES\\OTHER.LST", "C:\\ELSEWHERE"}, hold);
  ASSERT_TRUE(other.wait_stopped());
  ASSERT_TRUE(tree.exists("d/FILES/TEMP.TMP"));

  std::vector<std::string> args = c.options;
  args.insert(args.end(), qfault::args.begin(), qfault::args.end());
  qtest::Launch searching;
  searching.faults = c.faults;
  qtest::Result r = qtest::run_binary(qfault::drives(tree), args, searching);
  other.resume();
  qtest::Result o = other.finish();

  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, qfault::validating + "Validation Successful!\n" + c.err_tail);
  if (c.options.front() != "--check") {
    EXPECT_EQ(tree.read(qfault::list_rel),
              "Listing of the collection\r\n"
              "A.TXT       first file\r\n"
              "B.TXT       second file\r\n"
              "TEMP.TMP    not a file of the collection\r\n"
              "*.TMP       nor are these\r\n"
              "Total Bytes in this Directory:  1,234                         \r\n"
              "Total Files in this Directory:  2                             \r\n");
  }
  EXPECT_EQ(o.err, qtest::banner() +
                       "Validating file D:\\FILES\\OTHER.LST . . .Validation Successful!\nWorking....Complete !\n");
  EXPECT_FALSE(tree.exists("d/FILES/TEMP.TMP"));
}

INSTANTIATE_TEST_SUITE_P(Searchers, Claimed_elsewhere, testing::ValuesIn(searcher_cases),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

}  // namespace
