// The command line's options, end to end: --help and --version, unknown
// options, where options end, and the exit status of --exit-code.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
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

TEST(Help, SummarisesTheOptionsOnStandardOutputAndDoesNothingElse) {
  One_file_list run;
  // A malformed drive table is not even read.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--help", e2e::list_arg, "D:\\FILES"}, {"--check", "--version", "--help"}}) {
    SCOPED_TRACE(args.size());
    qtest::Result r = qtest::run_binary("C=" + run.tree().at("c") + ";junk", args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: quorvex [OPTION]... LIST DIR\n", 0), 0u) << r.out;
    for (const char* line : {"\n  --check ", "\n  --missing ", "\n  --unlisted ", "\n  --exit-code ", "\n  --help ",
                             "\n  --version ", "\n  --  ", "\nExit status: ", "\n  QUORVEX_DRIVES ", "\n  QUORVEX_THREADS ",
                             "\nFull documentation: man quorvex\n"}) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    // One line per option, and none wider than a terminal.
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
      EXPECT_LT(end - at, 80u) << r.out.substr(at, end - at);
    }
    expect_untouched(run);
  }
}

TEST(Version, IsTheVersionAndTheLicence) {
  One_file_list run;
  qtest::Result r = qtest::run_binary(run.drives(), {"--version", e2e::list_arg, "D:\\FILES"});
  EXPECT_EQ(r.out, std::string("quorvex ") + quorvex::version +
                       "\nLicensed under the MIT License: free to use, change and share, with NO WARRANTY.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  expect_untouched(run);
}

struct Unknown_case {
  std::string name;
  std::vector<std::string> options;
  std::string told;
  int status;
};

void PrintTo(const Unknown_case& c, std::ostream* os) { *os << c.name; }

class Unknown_option : public testing::TestWithParam<Unknown_case> {};

TEST_P(Unknown_option, IsToldThenTheUsageStopFollows) {
  const Unknown_case& c = GetParam();
  One_file_list run;
  qtest::Result r = run.run(c.options);
  EXPECT_EQ(r.err, "quorvex: unknown option '" + c.told + "'\n");
  EXPECT_EQ(r.out, usage);
  EXPECT_EQ(r.status, c.status);
  expect_untouched(run);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Unknown_option,
    testing::Values(Unknown_case{"Alone", {"--xyz"}, "--xyz", 0},
                    Unknown_case{"FirstOfTwo", {"--xyz", "--abc"}, "--xyz", 0},
                    Unknown_case{"BeforeHelp", {"--xyz", "--help"}, "--xyz", 0},
                    Unknown_case{"AfterHelp", {"--help", "--Check"}, "--Check", 0},
                    Unknown_case{"WithAValue", {"--missing=yes"}, "--missing=yes", 0},
                    Unknown_case{"WithExitCode", {"--exit-code", "--xyz"}, "--xyz", 64},
                    Unknown_case{"ExitCodeAfterIt", {"--xyz", "--exit-code"}, "--xyz", 64},
                    Unknown_case{"WithCheck", {"--check", "--xyz"}, "--xyz", 2}),
    [](const auto& info) { return info.param.name; });

// Where the options end: arguments that look like options but stand at or
// after the first path are paths, or extra arguments that are ignored.
struct Path_case {
  std::string name;
  std::vector<std::string> args;  // the list path and the files directory are "L" and "D"
  std::string err;                // standard error after the banner
  bool done;                      // whether the list was updated
};

void PrintTo(const Path_case& c, std::ostream* os) { *os << c.name; }

class Option_like_path : public testing::TestWithParam<Path_case> {};

const std::string no_drive_letter = std::string("Error changing to drive \0:\n", 27) + "Error Code 1\n";
const std::string working = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking";

TEST_P(Option_like_path, IsTakenAsAPath) {
  const Path_case& c = GetParam();
  One_file_list run;
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(a == "L" ? e2e::list_arg : a == "D" ? run.files_arg() : a);
  qtest::Result r = qtest::run_binary(run.drives(), args);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, qtest::banner() + c.err);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run.list(), c.done ? list_done : list_text);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Option_like_path,
    testing::Values(Path_case{"AfterDoubleDash", {"--", "--check", "D"}, no_drive_letter, false},
                    Path_case{"DoubleDashAfterDoubleDash", {"--", "--", "D"}, no_drive_letter, false},
                    Path_case{"DashFirst", {"-L", "D"}, no_drive_letter, false},
                    Path_case{"DashAfterAnOption", {"--missing", "-", "D"}, no_drive_letter, false},
                    Path_case{"OptionBetweenThePaths", {"L", "--check", "D"}, working + no_drive_letter, false},
                    Path_case{"OptionsAfterThePaths", {"L", "D", "--check", "--missing", "--xyz"}, completed().substr(qtest::banner().size()), true},
                    Path_case{"HelpAfterThePaths", {"L", "D", "--help"}, completed().substr(qtest::banner().size()), true},
                    Path_case{"DoubleDashThenThePaths", {"--", "L", "D"}, completed().substr(qtest::banner().size()), true}),
    [](const auto& info) { return info.param.name; });

// --exit-code changes the exit status alone: both output streams and the
// list are those of the same run without it.
struct Code_case {
  std::string name;
  std::vector<std::string> paths;  // "L" and "D" as above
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
    for (const std::string& a : c.paths) args.push_back(a == "L" ? e2e::list_arg : a == "D" ? run.files_arg() : a);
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
// claim and its emptying for the size list.
TEST(Exit_code, IsFiveWhenTheSizeListCannotBeReadBack) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  One_file_list run;
  const qtest::Launch launch{"", "open@TEMP.TMP:3:EIO", {}, {}};
  qtest::Result plain = qtest::run_binary(run.drives(), {e2e::list_arg, run.files_arg()}, launch);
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
