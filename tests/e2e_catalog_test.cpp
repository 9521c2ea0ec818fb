// --init on a list that does not exist, end to end: the list is made from
// the files directory, a row a file that can be one, in the exact layout
// of a catalog, the files left out said after "Complete !", and the
// totals of the rows written as by any run.  The list is made through
// "TEMP.TMP" and takes its name only where that is still free.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

using e2e::List_run;

const std::string made_told = "Made C:\\LISTS\\LIST.TXT, a catalog of D:\\FILES\n";

// The catalog of D:\FILES with these rows and totals, as a run leaves it.
std::string catalog(const std::vector<std::string>& rows, const std::string& bytes, const std::string& files) {
  std::string text = "Catalog of D:\\FILES\r\n\r\nName         Description\r\n" + std::string(12, '-') + " " +
                     std::string(40, '-') + "\r\n";
  for (const std::string& row : rows) text += row + "\r\n";
  return text + "\r\n" + e2e::filled("Total Bytes in this Directory:", bytes) +
         e2e::filled("Total Files in this Directory:", files);
}

// A run whose list does not exist yet.
struct New_list : List_run {
  New_list() : List_run("") { fs::remove(tree().at("c/LISTS/LIST.TXT")); }
  bool list_exists() const { return tree().exists("c/LISTS/LIST.TXT"); }
};

std::string made_err(const std::string& after_complete = "") {
  return qtest::banner() + made_told + e2e::completed().substr(qtest::banner().size()) + after_complete;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct Catalog_case {
  std::string name;
  std::function<void(const New_list&)> files;
  std::vector<std::string> options;
  std::string list;
  std::string after_complete;  // standard error behind "Complete !"
  int status;
  // Names that Windows cannot hold, which Wine shows the Windows program
  // otherwise.
  bool linux_names = false;
};

void PrintTo(const Catalog_case& c, std::ostream* os) { *os << c.name; }

class Catalog : public testing::TestWithParam<Catalog_case> {};

TEST_P(Catalog, IsMadeFromTheFilesDirectoryThenFoundCurrent) {
  const Catalog_case& c = GetParam();
  if (c.linux_names) QUORVEX_SKIP_FOR_WINDOWS_BINARY("Windows holds no such names");
  New_list run;
  c.files(run);
  std::vector<std::string> options = {"--init"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  const mode_t mask = ::umask(027);
  qtest::Result r = run.run(options);
  ::umask(mask);
  EXPECT_EQ(r.err, made_err(c.after_complete));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(run.list(), c.list);
  EXPECT_FALSE(run.temp_left());
  if (!qtest::windows_binary()) {
    EXPECT_EQ(run.list_status().st_mode & 07777, 0640u);
  }

  std::vector<std::string> check = {"--check"};
  check.insert(check.end(), c.options.begin(), c.options.end());
  qtest::Result checked = run.run(check);
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.err.find("list holds"), std::string::npos) << checked.err;
  EXPECT_EQ(count(checked.err, " (current)\n"), 2u) << checked.err;
  EXPECT_EQ(run.list(), c.list);
}

void none(const New_list&) {}

void mixed_case(const New_list& run) {
  run.file("readme.txt", "abc");
  run.file("README.TXT", "12345");
  run.file("Budget.csv", "1234567");
}

void twelve_and_thirteen(const New_list& run) {
  run.file("ABCDEFGH.TXT", "12");
  run.file("ABCDEFGHI.TXT", "123");
}

void outside_437(const New_list& run) {
  run.file("na\xc3\xafve.txt", "1234");   // i with diaeresis: 0x8B in 437
  run.file("\xe6\x97\xa5.txt", "12345");  // a CJK ideograph: none in 437
}

void directory_and_link(const New_list& run) {
  run.file("A.TXT", "1234");
  fs::create_directory(run.tree().at(run.files_rel("SUB")));
  fs::create_symlink("A.TXT", run.tree().at(run.files_rel("LINK.TXT")));
}

void unreadable_as_rows(const New_list& run) {
  run.file("A.TXT", "1");
  run.file("a b", "22");
  run.file("tab\there", "22");
  run.file("x*y", "22");
  run.file("Name", "22");
  run.file("------------", "22");
  run.file("ctl\x01", "22");
  run.file("bad\xff", "22");
}

const std::string twelve_blanks(12, ' ');

INSTANTIATE_TEST_SUITE_P(
    Directories, Catalog,
    testing::Values(
        Catalog_case{"Empty", none, {}, catalog({}, "0", "0"), e2e::no_files_warning, 0},
        Catalog_case{"MixedLetterCase",
                     mixed_case,
                     {},
                     catalog({"Budget.csv   ", "README.TXT   ", "readme.txt   "}, "15", "3"),
                     "",
                     0},
        Catalog_case{"TwelveAndThirteenCharacters",
                     twelve_and_thirteen,
                     {},
                     catalog({"ABCDEFGH.TXT "}, "2", "1"),
                     "quorvex: left out, longer than 12 characters: ABCDEFGHI.TXT\n",
                     0},
        Catalog_case{"OutsideCodePage437",
                     outside_437,
                     {"--codepage=437"},
                     catalog({"na\x8bve.txt    "}, "4", "1"),
                     "quorvex: left out, outside code page 437: \xe6\x97\xa5.txt\n",
                     0},
        Catalog_case{"Utf8",
                     outside_437,
                     {},
                     catalog({"na\xc3\xafve.txt    ", "\xe6\x97\xa5.txt        "}, "9", "2"),
                     "",
                     0},
        Catalog_case{"SubdirectoryAndSymbolicLink",
                     directory_and_link,
                     {},
                     catalog({"A.TXT        ", "LINK.TXT     "}, "8", "2"),
                     "",
                     0},
        // The heading and the rule line still find the files named like
        // them, as they would in any run over the list: the totals are
        // those that a check finds current.
        Catalog_case{"NamesThatCannotBeRows",
                     unreadable_as_rows,
                     {},
                     catalog({"A.TXT        "}, "5", "3"),
                     "quorvex: left out, another line of the list would find it: ------------\n"
                     "quorvex: left out, another line of the list would find it: Name\n"
                     "quorvex: left out, holds a blank or a TAB: a b\n"
                     "quorvex: left out, holds a byte that is no UTF-8: bad\\377\n"
                     "quorvex: left out, holds a control character: ctl\\001\n"
                     "quorvex: left out, holds a blank or a TAB: tab\\there\n"
                     "quorvex: left out, holds * or ?: x*y\n",
                     0,
                     true}),
    [](const auto& info) { return info.param.name; });

TEST(Catalog, SaysWhatItLeftOutWithQuietToo) {
  New_list run;
  run.file("A.TXT", "1");
  run.file("ABCDEFGHI.TXT", "123");
  qtest::Result r = run.run({"--init", "-q"});
  EXPECT_EQ(r.err, "quorvex: left out, longer than 12 characters: ABCDEFGHI.TXT\n");
  EXPECT_EQ(run.list(), catalog({"A.TXT        "}, "1", "1"));
}

TEST(Catalog, TellsTheRowsAndTheFilesLeftOutInJson) {
  New_list run;
  run.file("A.TXT", "1");
  run.file("ABCDEFGHI.TXT", "123");
  qtest::Result r = run.run({"--init", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(R"("bytes":1,"files":1,"added":["A.TXT"],"left_out":[{"name":"ABCDEFGHI.TXT",)"
                       R"("reason":"longer than 12 characters"}]})"),
            std::string::npos)
      << r.out;
}

// Without --init a missing list stops the run as ever, and none is made.
TEST(Catalog, IsNeverMadeWithoutInit) {
  New_list run;
  run.file("A.TXT", "1");
  qtest::Result r = run.run();
  EXPECT_EQ(r.err.substr(r.err.size() - 13), "Error Code 3\n");
  EXPECT_FALSE(run.list_exists());
  EXPECT_FALSE(run.temp_left());
}

struct Heading_case {
  std::string name;
  std::string dir;       // the files directory's host name under d/
  std::string page;      // --codepage, or empty for UTF-8
  std::string heading;   // the first line of the made list
};

void PrintTo(const Heading_case& c, std::ostream* os) { *os << c.name; }

class Heading : public testing::TestWithParam<Heading_case> {};

// The files directory named in the heading is one line of text that the
// list's code page holds, whatever the directory's name, and the rows and
// totals are those of its files only.
TEST_P(Heading, NamesTheDirectoryOnOneLineTheListHolds) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("Windows holds no such names");
  const Heading_case& c = GetParam();
  New_list run;
  run.tree().write("d/" + c.dir + "/NAME2", "12345");
  std::vector<std::string> options = {"--init"};
  if (!c.page.empty()) options.push_back("--codepage=" + c.page);
  options.insert(options.end(), {e2e::list_arg, "D:\\" + c.dir});
  qtest::Result r = qtest::run_binary(run.drives(), options);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected = catalog({"NAME2        "}, "5", "1");
  expected.replace(0, expected.find("\r\n"), c.heading);
  EXPECT_EQ(run.list(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Catalog, Heading,
    testing::Values(Heading_case{"LineFeed", "D\nNAME2", "", "Catalog of D:\\D\\nNAME2"},
                    Heading_case{"Control", "D\x01\x7f", "", "Catalog of D:\\D\\001\\177"},
                    Heading_case{"HeldIn437", "\xc3\xa9", "437", "Catalog of D:\\\x82"},
                    Heading_case{"OutsideThe437", "\xe6\x97\xa5\xc3\xa9", "437",
                                 "Catalog of D:\\\\346\\227\\245\x82"},
                    Heading_case{"Utf8", "\xe6\x97\xa5", "", "Catalog of D:\\\xe6\x97\xa5"}),
    [](const auto& info) { return info.param.name; });

// A crash between the new text and the rename leaves nothing under the
// list's name: the text is in the run's own "TEMP.TMP", which the next
// run takes as ever.
TEST(Catalog, ACrashBeforeTheRenameLeavesNoList) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  New_list run;
  run.file("A.TXT", "1234");
  qtest::Launch hold;
  hold.faults = "rename@TEMP.TMP:1:stop";
  qtest::Running held(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, hold);
  ASSERT_TRUE(held.wait_stopped());
  ASSERT_EQ(::kill(held.pid(), SIGKILL), 0);
  held.finish();
  EXPECT_FALSE(run.list_exists());
  EXPECT_EQ(run.temp(), "Catalog of D:\\FILES\r\n\r\nName         Description\r\n" + std::string(12, '-') + " " +
                            std::string(40, '-') + "\r\nA.TXT        \r\n\r\nTotal Bytes in this Directory:" +
                            std::string(30, ' ') + "\r\nTotal Files in this Directory:" + std::string(30, ' ') +
                            "\r\n");

  qtest::Result r = run.run({"--init"});
  EXPECT_EQ(r.err, made_err());
  EXPECT_EQ(run.list(), catalog({"A.TXT        "}, "4", "1"));
  EXPECT_FALSE(run.temp_left());
}

// A list that appears while the run held by the fault rules hold_at makes
// the catalog is never replaced: the run stops as for a list that changed,
// and leaves no "TEMP.TMP".
void a_list_that_appears_stays(New_list& run, const std::string& hold_at) {
  run.file("A.TXT", "1234");
  qtest::Launch hold;
  hold.faults = hold_at;
  qtest::Running held(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, hold);
  ASSERT_TRUE(held.wait_stopped());
  run.tree().write("c/LISTS/LIST.TXT", "someone else's list\r\n");
  held.resume();
  qtest::Result r = held.finish();
  EXPECT_EQ(r.err, qtest::banner() + "File C:\\LISTS\\LIST.TXT changed during the run\nError Code 3\n");
  EXPECT_EQ(run.list(), "someone else's list\r\n");
  EXPECT_FALSE(run.temp_left());
}

// Held at the rename without replacement.
TEST(Catalog, AListThatAppearsMeanwhileStays) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  New_list run;
  a_list_that_appears_stays(run, "rename@TEMP.TMP:1:stop");
}

// A filesystem that refuses a rename without replacement gets a link and
// an unlink instead, which refuse an existing name as well.
TEST(Catalog, IsLinkedWhereTheRenameIsRefused) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  New_list run;
  run.file("A.TXT", "1234");
  qtest::Launch refused;
  refused.faults = "rename@TEMP.TMP:1:EINVAL";
  qtest::Result r = qtest::run_binary(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, refused);
  EXPECT_EQ(r.err, made_err());
  EXPECT_EQ(run.list(), catalog({"A.TXT        "}, "4", "1"));
  EXPECT_EQ(run.list_status().st_nlink, 1u);
  EXPECT_FALSE(run.temp_left());
}

// A list that appears before the link is never replaced by it either.
TEST(Catalog, AListThatAppearsBeforeTheLinkStays) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  New_list run;
  a_list_that_appears_stays(run, "fchmod@TEMP.TMP:1:stop,rename@TEMP.TMP:1:EINVAL");
  EXPECT_EQ(run.list_status().st_nlink, 1u);
}

// Linked but with "TEMP.TMP" left as a second name, the list is made with
// all its text and the leftover said; the run then stops where it would
// take "TEMP.TMP", a link of the list now, for its totals.
TEST(Catalog, IsMadeWhenTheLinkLeavesTempBehind) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  New_list run;
  run.file("A.TXT", "1234");
  qtest::Launch refused;
  refused.faults = "rename@TEMP.TMP:1:EINVAL,unlink@TEMP.TMP:1:EIO";
  qtest::Result r = qtest::run_binary(run.drives(), {"--init", e2e::list_arg, run.files_arg()}, refused);
  EXPECT_EQ(r.err, qtest::banner() + "Unable to delete TEMP.TMP\n" + made_told + "Error Code 3\n");
  const std::string text = "Catalog of D:\\FILES\r\n\r\nName         Description\r\n" + std::string(12, '-') + " " +
                           std::string(40, '-') + "\r\nA.TXT        \r\n\r\nTotal Bytes in this Directory:" +
                           std::string(30, ' ') + "\r\nTotal Files in this Directory:" + std::string(30, ' ') + "\r\n";
  EXPECT_EQ(run.list(), text);
  EXPECT_EQ(run.temp(), text);
  EXPECT_EQ(run.list_status().st_nlink, 2u);
}

}  // namespace
