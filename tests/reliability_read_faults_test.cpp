// A read that fails is not the end of the data: a list, a files directory
// or a file status that cannot be read ends the run with "Unable to read
// file" and code 3 (code 5 for TEMP.TMP), never with "Complete !" over a
// total that lost files.  In-process runs fail one chosen read, listing or
// status query through the platform's fault seam, at each position where
// the run makes one; the list is never written after such a failure.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fault_fixture.h"
#include "tests/support.h"

namespace {

using qfault::validating;
using qfault::working;

struct Fault_case {
  const char* what;
  dos::Faults::Operation kind;
  int nth;          // the operation of that kind that fails
  std::string err;  // the whole of standard error
  int code;
};

void PrintTo(const Fault_case& c, std::ostream* os) { *os << c.what; }

// The reads of a run, in order: the list's first block during validation,
// the read at the list's end of the pass that finds its code page (the
// block is still held), the scan's reads of the block and at the list's
// end, the size list's block and its end, the two number lines read back,
// the bytes behind the bytes marker (found in validation, so not looked
// for again), the list's block for the files marker's search and the
// bytes behind that marker, which are all made before anything goes into
// the list.  The
// listing is that of the files directory; the status queries are those of
// A.TXT and B.TXT.
const std::vector<Fault_case> fault_cases = {
    {"list during validation", dos::Faults::read, 1, validating + "Unable to read file C:\\LISTS\\LIST.TXT\nError Code 3\n",
     3},
    {"list for its code page", dos::Faults::read, 2,
     working + "Unable to read file C:\\LISTS\\LIST.TXT\nError Code 3\n", 3},
    {"list's block during the scan", dos::Faults::read, 3,
     working + "Unable to read file C:\\LISTS\\LIST.TXT\nError Code 3\n", 3},
    {"list's end during the scan", dos::Faults::read, 4,
     working + "Unable to read file C:\\LISTS\\LIST.TXT\nError Code 3\n", 3},
    {"size list", dos::Faults::read, 5, working + ".Unable to read file TEMP.TMP\nError Code 5\n", 5},
    {"size list at its end", dos::Faults::read, 6, working + ".Unable to read file TEMP.TMP\nError Code 5\n", 5},
    {"bytes number line", dos::Faults::read, 7, working + "...Unable to read file TEMP.TMP\nError Code 5\n", 5},
    {"count number line", dos::Faults::read, 8, working + "...Unable to read file TEMP.TMP\nError Code 5\n", 5},
    {"bytes behind the bytes marker", dos::Faults::read, 9,
     working + "...Unable to read file C:\\LISTS\\LIST.TXT\nError Code 3\n", 3},
    {"list for the files marker", dos::Faults::read, 10,
     working + "...Unable to read file C:\\LISTS\\LIST.TXT\nError Code 3\n", 3},
    {"bytes behind the files marker", dos::Faults::read, 11,
     working + "...Unable to read file C:\\LISTS\\LIST.TXT\nError Code 3\n", 3},
    {"files directory listing", dos::Faults::listing, 1, working + "Unable to read file D:\\FILES\nError Code 3\n", 3},
    {"status of the first file", dos::Faults::status, 1, working + "Unable to read file A.TXT\nError Code 3\n", 3},
    {"status of the second file", dos::Faults::status, 2, working + "Unable to read file B.TXT\nError Code 3\n", 3},
};

qtest::In_process run_failing(const qtest::Temp_tree& tree, dos::Faults::Operation kind, int nth,
                              unsigned threads = 1) {
  dos::System sys(dos::parse_drive_table(qfault::drives(tree)), threads);
  sys.faults().fail(kind, nth);
  std::vector<std::string> args{"quorvex"};
  args.insert(args.end(), qfault::args.begin(), qfault::args.end());
  return qtest::run_in_process(sys, args);
}

class Read_fault : public testing::TestWithParam<Fault_case> {};

// The list with entries of missing files after the two, enough of them to
// start a pool of threads: its files directory is then listed on threads
// of their own while the first entries are read.  The entries search for
// nothing, so the reads, the listing and the status queries are those of
// the short list.
std::string long_list(std::string list) {
  std::string missing;
  for (int i = 10; i < 40; ++i) missing += "GONE" + std::to_string(i) + ".TXT  not there\r\n";
  const std::size_t after_b = list.find("second file\r\n") + std::string("second file\r\n").size();
  return list.insert(after_b, missing);
}

TEST_P(Read_fault, StopsAndLeavesTheListAlone) {
  const Fault_case& c = GetParam();
  struct Way {
    std::string list;
    unsigned threads;
  };
  std::vector<Way> ways = {{qfault::old_list, 1}};
  // With a pool, which of the two files is queried first is the threads'
  // choice.
  if (c.kind != dos::Faults::status) ways.push_back({long_list(qfault::old_list), 4});
  for (const Way& way : ways) {
    qtest::Temp_tree tree;
    qfault::lay_out(tree, way.list);
    qtest::In_process r = run_failing(tree, c.kind, c.nth, way.threads);
    EXPECT_EQ(r.code, c.code) << way.threads << " threads";
    EXPECT_EQ(r.result.out, "") << way.threads << " threads";
    EXPECT_EQ(r.result.err, c.err) << way.threads << " threads";
    EXPECT_EQ(tree.read(qfault::list_rel), way.list) << way.threads << " threads";
    EXPECT_TRUE(tree.exists(qfault::temp_rel)) << way.threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(EachPosition, Read_fault, testing::ValuesIn(fault_cases),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

// The read after the last: the same run completes, so the rows above fail
// only through the operation they arm.
TEST(Read_fault, NoneMetCompletes) {
  for (dos::Faults::Operation kind : {dos::Faults::read, dos::Faults::listing, dos::Faults::status}) {
    qtest::Temp_tree tree;
    qfault::lay_out(tree);
    qtest::In_process r = run_failing(tree, kind, kind == dos::Faults::read ? 12 : 3);
    EXPECT_EQ(r.code, std::nullopt);
    EXPECT_EQ(r.result.err, qfault::complete);
    EXPECT_EQ(tree.read(qfault::list_rel), qfault::done_list);
  }
}

// A status query of a wildcard entry's match that fails names the entry
// as the list holds it, trimmed.
TEST(Read_fault, WildcardEntryIsNamedAsListed) {
  qtest::Temp_tree tree;
  qfault::lay_out(tree, "*.DAT       the data\r\n" + qfault::old_list);
  tree.sized("d/FILES/ONE.DAT", 1);
  tree.sized("d/FILES/TWO.DAT", 2);
  qtest::In_process r = run_failing(tree, dos::Faults::status, 2);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.result.err, working + "Unable to read file *.DAT\nError Code 3\n");
}

}  // namespace
