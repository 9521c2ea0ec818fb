// Entries whose names the 12-character name field cut short, end to end.
// Such an entry matched no file and holds no blank, as --missing reports
// it; its name fills the field, the character
// after the field is none of a blank, a TAB and the line's end, and its
// line holds no summary marker.  It is counted as any other entry; a run
// says so in a hint, shown with --verbose (or on a terminal), and in the
// --json document, while its other bytes stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "run/version.h"
#include "tests/e2e_support.h"
#include "tests/support.h"

namespace {

using e2e::List_run;

struct Cut_case {
  std::string name;
  std::vector<std::string> entries;  // the list's lines before its summary lines
  std::string hint;                  // after "quorvex: ", empty for none
  std::string json;                  // the "cut_short" member, empty for none
};

void PrintTo(const Cut_case& c, std::ostream* os) { *os << c.name; }

const std::string found = "A.TXT       the one file";

const std::vector<Cut_case> cut_cases = {
    // In code page 437 (0x82 is "é"), the field is 12 bytes.  The file
    // holiday_photo.jpg is there: its entry's field names holiday_phot.
    {"Cp437",
     {found, "holiday_photo.jpg", "caf\x82_au_lait_recipe.txt  recipe", "GONE.TXT    not there"},
     "2 entries run past the 12-character name field: holiday_phot, caf\u00e9_au_lait",
     "\"cut_short\":{\"count\":2,\"first\":[\"holiday_phot\",\"caf\u00e9_au_lait\"]}"},
    // In UTF-8 the field is 12 characters, of any number of bytes.
    {"Utf8",
     {found, "fotograf\u00eda_de_la_playa.jpg",
      "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb\u540d\u3067\u3059\u9577\u3044\u540d\u524d.txt",
      "\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9.\u00c9\u00c9\u00c9 comment"},
     "2 entries run past the 12-character name field: fotograf\u00eda_d, "
     "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb\u540d\u3067\u3059\u9577",
     "\"cut_short\":{\"count\":2,\"first\":[\"fotograf\u00eda_d\","
     "\"\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb\u540d\u3067\u3059\u9577\"]}"},
    {"One", {found, "holiday_photo.jpg"}, "1 entry runs past the 12-character name field: holiday_phot",
     R"("cut_short":{"count":1,"first":["holiday_phot"]})"},
    // Three names on the hint line, five in the document.
    {"Many",
     {"first_long_name.txt", found, "second_long_name.txt", "third_long_name.txt", "fourth_long_name.txt",
      "fifth_long_name.txt", "sixth_long_name.txt"},
     "6 entries run past the 12-character name field; the first: first_long_n, second_long_, third_long_n ...",
     R"("cut_short":{"count":6,"first":["first_long_n","second_long_","third_long_n","fourth_long_","fifth_long_n"]})"},
    // Descriptions right after the field, after a blank or a TAB, a name
    // that ends with its line, a line that holds a marker and a heading,
    // whose field holds a blank as no name here does: no entry runs past
    // its field, though none of them matched a file.
    {"DescriptionsAfterTheField",
     {found, "GONE.TXT    not there", "LONGNAME.TXT gone", "TABBED_NAME1\tgone", "EXACTLY12.TX",
      "Summary_linTotal Bytes in this Directory: a heading", "Household papers and bills", "holiday_photo.jpg"},
     "1 entry runs past the 12-character name field: holiday_phot",
     R"("cut_short":{"count":1,"first":["holiday_phot"]})"},
    {"NoneRunsPast", {found, "GONE.TXT    not there", "LONGNAME.TXT gone", "EXACTLY12.TX"}, "", ""},
};

std::string list_of(const Cut_case& c) {
  std::string text;
  for (const std::string& e : c.entries) text += e + "\r\n";
  return text + e2e::summary(e2e::old_value, e2e::old_value);
}

// The list once a run wrote its totals: one file of 1234 bytes found.
std::string updated_list(const Cut_case& c) {
  std::string text;
  for (const std::string& e : c.entries) text += e + "\r\n";
  return text + e2e::summary(e2e::after("1,234"), e2e::after("1"));
}

std::string hint_line(const Cut_case& c) { return c.hint.empty() ? "" : "quorvex: " + c.hint + "\n"; }

class Cut_short : public testing::TestWithParam<Cut_case> {
 protected:
  void SetUp() override {
    run_.tree().write("c/LISTS/LIST.TXT", list_of(GetParam()));
    run_.sized("A.TXT", 1234);
    run_.file("holiday_photo.jpg", "");
  }
  List_run run_{""};
};

const std::string updated = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking....Complete !\n";
const std::string checked = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nChecking..\n"
                            "Total Bytes in this Directory:  1,234 (list holds: old total, to be overwritten)\n"
                            "Total Files in this Directory:  1 (list holds: old total, to be overwritten)\n";

TEST_P(Cut_short, IsToldWithVerboseAfterTheRun) {
  const qtest::Result r = run_.run({"--verbose"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, qtest::banner() + updated + hint_line(GetParam()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run_.list(), updated_list(GetParam()));
}

TEST_P(Cut_short, LeavesCapturedOutputWithoutVerboseAsItWas) {
  const qtest::Result r = run_.run();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, qtest::banner() + updated);
  EXPECT_EQ(run_.list(), updated_list(GetParam()));
}

TEST_P(Cut_short, IsToldByACheckWithVerboseOnly) {
  const qtest::Result verbose = run_.run({"--check", "-v"});
  EXPECT_EQ(verbose.err, qtest::banner() + checked + hint_line(GetParam()));
  EXPECT_EQ(verbose.status, 1);
  const qtest::Result plain = run_.run({"--check"});
  EXPECT_EQ(plain.err, qtest::banner() + checked);
  EXPECT_EQ(run_.list(), list_of(GetParam()));
}

TEST_P(Cut_short, IsAMemberOfTheDocument) {
  const qtest::Result r = run_.run({"--json", "-q", "--check"});
  const Cut_case& c = GetParam();
  const std::string member = c.json.empty() ? "" : "," + c.json;
  // The hint is among the document's hints, shown or not.
  const std::string hints = c.hint.empty() ? "[]" : "[\"" + c.hint + "\"]";
  // A list of ASCII names is valid UTF-8.
  const std::string page = c.name == "Cp437" ? "437" : "utf-8";
  EXPECT_EQ(r.out, R"({"program":"quorvex","version":")" + std::string(quorvex::version) +
                       R"(","list":"C:\\LISTS\\LIST.TXT","dir":"D:\\FILES","code_page":")" + page +
                       R"(","mode":"check","outcome":"stale","error_code":0,"message":[],"hints":)" + hints +
                       R"(,"bytes":1234,"files":1,)"
                       R"("list_holds":{"bytes":"old total, to be overwritten","files":"old total, to be overwritten"})" +
                       member + "}\n");
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Lists, Cut_short, testing::ValuesIn(cut_cases),
                         [](const auto& info) { return info.param.name; });

// With no file found, the hint comes with the warning's own.
TEST(Cut_short_no_files, IsToldWithTheWarning) {
  List_run run(e2e::lines({"holiday_photo.jpg"}) + e2e::summary(e2e::old_value, e2e::old_value));
  run.file("holiday_photo.jpg", "");
  const qtest::Result r = run.run({"-v"});
  // The Windows program sees the tree on drive Z:, and writes its paths
  // with backslashes.
  std::string files_dir = run.tree().at("d/FILES");
  if (qtest::windows_binary()) {
    std::replace(files_dir.begin(), files_dir.end(), '/', '\\');
    files_dir = "Z:" + files_dir;
  }
  EXPECT_EQ(r.err, qtest::banner() + updated + "\nNo Files were found. Please check your\nspecified directory.\n" +
                       "quorvex: searched " + files_dir + "\n" +
                       "quorvex: entries in the list: 1, found there: none; --missing lists them\n"
                       "quorvex: 1 entry runs past the 12-character name field: holiday_phot\nError Code 6\n");
}

}  // namespace
