// The command line's options, end to end: --help and --version, unknown
// options, options wherever they stand, where options end, and the exit
// status of --exit-code.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "run/version.h"
#include "tests/e2e_support.h"

namespace {

using e2e::after;
using e2e::completed;
using e2e::lines;
using e2e::List_run;
using e2e::old_value;
using e2e::summary;

const std::string usage = "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n";
const std::string entries = lines({"A.TXT       the one file"});
const std::string list_text = entries + summary(old_value, old_value);
const std::string list_done = entries + summary(after("1,234"), after("1"));

struct One_file_list : List_run {
  One_file_list() : List_run(list_text) { sized("A.TXT", 1234); }
};

// What a run that printed nothing of its own leaves: the list as it was
// and no "TEMP.TMP".
void expect_untouched(const List_run& run) {
  EXPECT_EQ(run.list(), list_text);
  EXPECT_FALSE(run.temp_left());
}

// The arguments of a run, "L" and "D" standing for the list path and the
// files directory.
std::vector<std::string> with_paths(const List_run& run, const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& a : args) out.push_back(a == "L" ? e2e::list_arg : a == "D" ? run.files_arg() : a);
  return out;
}

TEST(Help, SummarisesTheOptionsOnStandardOutputAndDoesNothingElse) {
  One_file_list run;
  // A malformed drive table is not even read.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--help", e2e::list_arg, "D:\\FILES"}, {"--check", "--version", "--help"},
        {e2e::list_arg, "-h", "D:\\FILES"}, {"-V", "-h"}}) {
    SCOPED_TRACE(args.size());
    qtest::Result r = qtest::run_binary("C=" + run.tree().at("c") + ";junk", args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: quorvex [OPTION]... LIST DIR\n", 0), 0u) << r.out;
    // On Linux a path without a drive letter is a host path.
    EXPECT_NE(r.out.find(qtest::windows_binary() ? "\nLIST and DIR are DOS paths with a drive letter"
                                                 : "\nLIST and DIR are host paths, or DOS paths with a drive letter"),
              std::string::npos);
    for (const char* line :
         {"\n      --check ", "\n      --init ", "\n      --json ", "\n      --missing ", "\n      --unlisted ",
          "\n      --exit-code ", "\n  -q, --quiet ", "\n  -h, --help ", "\n  -V, --version ", "\n  --  ",
          "\nExit status: ", "\n  QUORVEX_DRIVES ", "\n  QUORVEX_THREADS "}) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    // One line per option, and none wider than a terminal.
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
      EXPECT_LT(end - at, 80u) << r.out.substr(at, end - at);
    }
    expect_untouched(run);
  }
}

// Each program's help describes its own drive table and points to the
// documentation that comes with it: the manual page on Linux, the text
// files beside quorvex.exe in the Windows zip.
TEST(Help, DescribesTheDrivesAndTheDocumentationOfThisProgram) {
  const std::string linux_drives =
      "  QUORVEX_DRIVES  the host directory of each drive letter, as\n"
      "                  LETTER=/absolute/dir entries separated by ';' (default C=/)\n";
  const std::string linux_documentation = "\nFull documentation: man quorvex\n";
  const std::string windows_drives =
      "  QUORVEX_DRIVES  the host directory of each drive letter, as LETTER=ROOT\n"
      "                  entries separated by ';', each root a directory such as\n"
      "                  C:\\dir or \\\\server\\share (default: the system's own drives)\n";
  const std::string windows_documentation = "\nFull documentation: quorvex.txt and README.md beside quorvex.exe\n";
  const bool windows = qtest::windows_binary();
  qtest::Result r = qtest::run_binary(std::nullopt, {"--help"});
  EXPECT_NE(r.out.find("\nEnvironment:\n" + (windows ? windows_drives : linux_drives)), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(windows ? linux_drives : windows_drives), std::string::npos) << r.out;
  const std::string& documentation = windows ? windows_documentation : linux_documentation;
  ASSERT_GE(r.out.size(), documentation.size());
  EXPECT_EQ(r.out.substr(r.out.size() - documentation.size()), documentation);
}

TEST(Version, IsTheVersionAndTheLicence) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version", e2e::list_arg, "D:\\FILES"}, {e2e::list_arg, "D:\\FILES", "-V"}}) {
    SCOPED_TRACE(args[0]);
    One_file_list run;
    qtest::Result r = qtest::run_binary(run.drives(), args);
    EXPECT_EQ(r.out, std::string("quorvex ") + quorvex::version +
                         "\nLicensed under the MIT License: free to use, change and share, with NO WARRANTY.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    expect_untouched(run);
  }
}

struct Unknown_case {
  std::string name;
  std::vector<std::string> args;  // "L" and "D" as in with_paths
  std::string told;
  int status;
};

void PrintTo(const Unknown_case& c, std::ostream* os) { *os << c.name; }

class Unknown_option : public testing::TestWithParam<Unknown_case> {};

TEST_P(Unknown_option, IsToldThenTheUsageStopFollows) {
  const Unknown_case& c = GetParam();
  One_file_list run;
  qtest::Result r = qtest::run_binary(run.drives(), with_paths(run, c.args));
  EXPECT_EQ(r.err, "quorvex: unknown option '" + c.told + "'\nTry 'quorvex --help' for more information.\n");
  EXPECT_EQ(r.out, usage);
  EXPECT_EQ(r.status, c.status);
  expect_untouched(run);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Unknown_option,
    testing::Values(Unknown_case{"Alone", {"--xyz", "L", "D"}, "--xyz", 0},
                    Unknown_case{"FirstOfTwo", {"--xyz", "--abc", "L", "D"}, "--xyz", 0},
                    Unknown_case{"BeforeHelp", {"--xyz", "--help", "L", "D"}, "--xyz", 0},
                    Unknown_case{"AfterHelp", {"--help", "--Check", "L", "D"}, "--Check", 0},
                    Unknown_case{"WithAValue", {"--missing=yes", "L", "D"}, "--missing=yes", 0},
                    Unknown_case{"WithExitCode", {"--exit-code", "--xyz", "L", "D"}, "--xyz", 64},
                    Unknown_case{"ExitCodeAfterIt", {"--xyz", "L", "D", "--exit-code"}, "--xyz", 64},
                    Unknown_case{"WithCheck", {"--check", "--xyz", "L", "D"}, "--xyz", 2},
                    Unknown_case{"Abbreviated", {"--miss", "L", "D"}, "--miss", 0},
                    Unknown_case{"BetweenThePaths", {"L", "--xyz", "D"}, "--xyz", 0},
                    Unknown_case{"AfterThePaths", {"L", "D", "--xyz"}, "--xyz", 0}),
    [](const auto& info) { return info.param.name; });

// An option means the same before, between and after the paths: each
// one's run, exact bytes, wherever it stands.
struct Anywhere_case {
  std::string name;
  std::string option;
  std::string out;
  std::string err;
  int status;
  bool done;  // whether the list was updated
};

void PrintTo(const Anywhere_case& c, std::ostream* os) { *os << c.name; }

enum class Place { before, between, after };

std::string place_name(Place place) {
  return place == Place::before ? "Before" : place == Place::between ? "Between" : "After";
}

class Option_anywhere : public testing::TestWithParam<std::tuple<Anywhere_case, Place>> {};

const std::string validated = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\n";

TEST_P(Option_anywhere, MeansTheSameWhereverItStands) {
  const auto& [c, place] = GetParam();
  One_file_list run;
  run.file("NEW.TXT", "new\n");
  std::vector<std::string> args = place == Place::before    ? std::vector<std::string>{c.option, "L", "D"}
                                  : place == Place::between ? std::vector<std::string>{"L", c.option, "D"}
                                                            : std::vector<std::string>{"L", "D", c.option};
  qtest::Result r = qtest::run_binary(run.drives(), with_paths(run, args));
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(run.list(), c.done ? list_done : list_text);
  EXPECT_FALSE(run.temp_left());
}

INSTANTIATE_TEST_SUITE_P(
    Options, Option_anywhere,
    testing::Combine(
        testing::Values(
            Anywhere_case{"Check", "--check", "",
                          qtest::banner() + validated + "Checking..\n" +
                              "Total Bytes in this Directory:  1,234 (list holds: " + old_value + ")\n" +
                              "Total Files in this Directory:  1 (list holds: " + old_value + ")\n",
                          1, false},
            Anywhere_case{"Missing", "--missing", "", completed(), 0, true},
            Anywhere_case{"Unlisted", "--unlisted", "unlisted NEW.TXT\n", completed(), 0, true},
            Anywhere_case{"ExitCode", "--exit-code", "", completed(), 0, true},
            Anywhere_case{"Quiet", "--quiet", "", "", 0, true},
            Anywhere_case{"QuietShort", "-q", "", "", 0, true}),
        testing::Values(Place::before, Place::between, Place::after)),
    [](const auto& info) { return std::get<0>(info.param).name + place_name(std::get<1>(info.param)); });

// Arguments that look like options but stand after "--", or begin with
// one dash without being a short form, are paths, or extra arguments
// that are ignored.
struct Path_case {
  std::string name;
  std::vector<std::string> args;  // "L" and "D" as in with_paths
  std::string err;                // standard error after the banner
  bool done;                      // whether the list was updated
};

void PrintTo(const Path_case& c, std::ostream* os) { *os << c.name; }

class Option_like_path : public testing::TestWithParam<Path_case> {};

// The first path has no drive letter: the Windows program stops at the
// drive; on Linux it names a host file, which is not there.
const std::string no_drive_letter = qtest::windows_binary() ? "Error changing to drive :\nError Code 1\n"  // no NUL byte
                                                            : "Error Code 3\n";
const std::string completed_steps = completed().substr(qtest::banner().size());

TEST_P(Option_like_path, IsTakenAsAPath) {
  const Path_case& c = GetParam();
  One_file_list run;
  qtest::Result r = qtest::run_binary(run.drives(), with_paths(run, c.args));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, qtest::banner() + c.err);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run.list(), c.done ? list_done : list_text);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Option_like_path,
    testing::Values(Path_case{"AfterDoubleDash", {"--", "--check", "D"}, no_drive_letter, false},
                    Path_case{"DoubleDashAfterDoubleDash", {"--", "--", "D"}, no_drive_letter, false},
                    Path_case{"ShortFormAfterDoubleDash", {"--", "-q", "D"}, no_drive_letter, false},
                    Path_case{"DashFirst", {"-L", "D"}, no_drive_letter, false},
                    Path_case{"Bundled", {"-qV", "D"}, no_drive_letter, false},
                    Path_case{"DashAfterAnOption", {"--missing", "-", "D"}, no_drive_letter, false},
                    Path_case{"TrailingOptionAfterDoubleDash", {"L", "D", "--", "--check", "-q"}, completed_steps, true},
                    Path_case{"DashWordsAfterThePaths", {"L", "D", "-x", "-qv"}, completed_steps, true},
                    Path_case{"DoubleDashThenThePaths", {"--", "L", "D"}, completed_steps, true}),
    [](const auto& info) { return info.param.name; });

// --exit-code changes the exit status alone: both output streams and the
// list are those of the same run without it.
struct Code_case {
  std::string name;
  std::vector<std::string> paths;  // "L" and "D" as in with_paths
  int status;
  std::function<void(const List_run&)> setup = nullptr;
};

void PrintTo(const Code_case& c, std::ostream* os) { *os << c.name; }

class Exit_code : public testing::TestWithParam<Code_case> {};

TEST_P(Exit_code, IsTheCodePrinted) {
  const Code_case& c = GetParam();
  auto once = [&](bool with_option) {
    One_file_list run;
    if (c.setup) c.setup(run);
    std::vector<std::string> args;
    if (with_option) args.push_back("--exit-code");
    for (const std::string& a : with_paths(run, c.paths)) args.push_back(a);
    qtest::Result r = qtest::run_binary(run.drives(), args);
    return std::make_pair(r, run.list());
  };
  auto [plain, plain_list] = once(false);
  auto [coded, coded_list] = once(true);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(coded.status, c.status);
  EXPECT_EQ(coded.out, plain.out);
  EXPECT_EQ(coded.err, plain.err);
  EXPECT_EQ(coded_list, plain_list);
  std::string last_line = c.status == 0 ? "Complete !\n" : "Error Code " + std::to_string(c.status == 64 ? 0 : c.status) + "\n";
  const std::string& shown = c.status == 64 ? coded.out : coded.err;
  EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), last_line.size())), last_line);
}

// Stop 5 needs "TEMP.TMP" to fail to open for reading after the scan
// wrote it: the fault shim fails its third open, the first two being its
// claim, which makes it, and its emptying for the size list.  (The claim
// of one left behind opens it twice: it is made only where none is.)
TEST(Exit_code, IsFiveWhenTheSizeListCannotBeReadBack) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  One_file_list run;
  const qtest::Launch launch{"", "open@TEMP.TMP:3:EIO", {}, {}};
  qtest::Result plain = qtest::run_binary(run.drives(), {e2e::list_arg, run.files_arg()}, launch);
  std::remove(run.tree().at("c/LISTS/TEMP.TMP").c_str());
  qtest::Result coded = qtest::run_binary(run.drives(), {"--exit-code", e2e::list_arg, run.files_arg()}, launch);
  const std::string err =
      qtest::banner() + "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking.Error Code 5\n";
  EXPECT_EQ(plain.err, err);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(coded.err, err);
  EXPECT_EQ(coded.status, 5);
  EXPECT_EQ(run.list(), list_text);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, Exit_code,
    testing::Values(Code_case{"Complete", {"L", "D"}, 0},
                    Code_case{"Usage", {"L"}, 64},
                    Code_case{"NoArguments", {}, 64},
                    Code_case{"DriveNotSelected", {"L", "F:\\FILES"}, 1},
                    Code_case{"DirectoryMissing", {"L", "D:\\NOPE"}, 2},
                    Code_case{"ListMissing", {"C:\\LISTS\\NONE.TXT", "D"}, 3},
                    Code_case{"NotSetUp", {"L", "D"}, 4,
                              [](const List_run& r) { r.tree().write("c/LISTS/LIST.TXT", entries); }},
                    Code_case{"NoFilesFound", {"L", "D:\\"}, 6}),
    [](const auto& info) { return info.param.name; });

}  // namespace
