// "TEMP.TMP" on filesystems that behave as few local ones do, mounted for
// each test with the FUSE test filesystem: one that folds letter case as
// vfat, exFAT and SMB shares do, where "TEMP.TMP" opens a user's
// "temp.tmp", and one that reports no links for any file, where a claim
// never finds the file it opened still named.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/fault_fixture.h"
#include "tests/fuse_mount.h"
#include "tests/support.h"

namespace {

using qfault::complete;

struct Folding_case {
  const char* what;
  std::string name;  // the file beside the list, as stored
  std::string err;   // standard error of the run
  bool kept;         // whether that file is left as it was
};

void PrintTo(const Folding_case& c, std::ostream* os) { *os << c.what; }

const std::vector<Folding_case> folding_cases = {
    {"a file of the user's named temp.tmp", "temp.tmp", qtest::banner() + "Error Code 3\n", true},
    {"a file of the user's named Temp.Tmp", "Temp.Tmp", qtest::banner() + "Error Code 3\n", true},
    {"a TEMP.TMP left by an earlier run", "TEMP.TMP", complete, false},
};

class Folding_directory : public testing::TestWithParam<Folding_case> {};

// Only a file stored as "TEMP.TMP" is taken as the run's own; any other
// is refused, byte for byte as it was.
TEST_P(Folding_directory, TakesOnlyAFileStoredAsTempTmp) {
  QUORVEX_SKIP_WITHOUT_FUSE();
  const Folding_case& c = GetParam();
  qtest::Temp_tree tree;
  qfault::lay_out(tree);
  const std::string bytes = "my own notes\r\n    4096\r\n";
  tree.write("c/LISTS/" + c.name, bytes);
  qtest::Fuse_mount folding(tree.at("c"), {.fold_case = true});

  qtest::Result r = qtest::run_binary("C=" + folding.path() + ";D=" + tree.at("d"), qfault::args);

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(tree.read(qfault::list_rel), c.kept ? qfault::old_list : qfault::done_list);
  EXPECT_EQ(tree.exists("c/LISTS/" + c.name), c.kept);
  if (c.kept) {
    EXPECT_EQ(tree.read("c/LISTS/" + c.name), bytes);
  }
  EXPECT_EQ(tree.exists(qfault::temp_rel), false);
}

INSTANTIATE_TEST_SUITE_P(Stored, Folding_directory, testing::ValuesIn(folding_cases),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

struct No_links_case {
  const char* what;
  bool left_over;             // whether a TEMP.TMP of an earlier run is there
  std::string linux_err;      // standard error of the Linux program's run
  std::string windows_err;    // and of the Windows program's
};

void PrintTo(const No_links_case& c, std::ostream* os) { *os << c.what; }

const std::string unclaimable = qtest::banner() + "Unable to claim TEMP.TMP in C:\\LISTS\nError Code 3\n";

// The Linux claim takes a file only while it shows a link, as one deleted
// just after its opening shows none.  The Windows claim is a mutex of the
// directory, and a file it makes new is its own whatever links it shows;
// an existing one is taken only with exactly one link.
const std::vector<No_links_case> no_links_cases = {
    {"no TEMP.TMP", false, unclaimable, complete},
    {"a TEMP.TMP left by an earlier run", true, unclaimable, qtest::banner() + "Error Code 3\n"},
};

class No_link_counts : public testing::TestWithParam<No_links_case> {};

// Round after round the file the claim made or opened shows no link: the
// Linux run gives up, saying where, instead of trying for ever.
TEST_P(No_link_counts, TheClaimGivesUpOrTakesOnlyWhatItMade) {
  QUORVEX_SKIP_WITHOUT_FUSE();
  const No_links_case& c = GetParam();
  qtest::Temp_tree tree;
  qfault::lay_out(tree);
  const std::string left = "left over\r\n";
  if (c.left_over) tree.write(qfault::temp_rel, left);
  qtest::Fuse_mount no_links(tree.at("c"), {.nlink_zero = true});

  qtest::Result r = qtest::run_binary("C=" + no_links.path() + ";D=" + tree.at("d"), qfault::args);

  const std::string& err = qtest::windows_binary() ? c.windows_err : c.linux_err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(tree.read(qfault::list_rel), err == complete ? qfault::done_list : qfault::old_list);
  if (c.left_over) {
    EXPECT_EQ(tree.read(qfault::temp_rel), left);
  }
}

INSTANTIATE_TEST_SUITE_P(Claims, No_link_counts, testing::ValuesIn(no_links_cases),
                         [](const auto& info) { return qfault::test_name(info.param.what); });

}  // namespace
