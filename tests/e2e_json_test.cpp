// --json, end to end: one document on standard output for every run,
// read back by Python's json, which keeps big integers exact, and shown
// here in its canonical ASCII form, members in the order written.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "run/version.h"
#include "tests/e2e_support.h"
#include "tests/largest_files.h"
#include "tests/support.h"

namespace {

using e2e::List_run;

// The document read back and written again in canonical form, or the
// parser's complaint.
std::string read_back(const std::string& document) {
  qtest::Temp_tree tree;
  tree.write("doc.json", document);
  const std::string command =
      "python3 -c 'import json, sys; d = json.loads(sys.stdin.buffer.read().decode(\"utf-8\")); "
      "print(json.dumps(d, ensure_ascii=True, separators=(\",\", \":\")))' <" +
      tree.at("doc.json") + " 2>&1";
  std::FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return "popen failed";
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A run's standard output is one document on one line.
void expect_document(const qtest::Result& r, const std::string& canonical) {
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  EXPECT_EQ(read_back(r.out), canonical + "\n") << r.out;
}

const std::string head = R"({"program":"quorvex","version":")" + std::string(quorvex::version) + R"(",)";
const std::string paths = R"("list":"C:\\LISTS\\LIST.TXT","dir":"D:\\FILES",)";
const std::string entries = e2e::lines({"A.TXT       the one file", "GONE.TXT    not there"});
const std::string list_text = entries + e2e::summary(e2e::old_value, e2e::old_value);

struct Json_case {
  std::string name;
  std::vector<std::string> args;  // "L" and "D" stand for the list path and the files directory
  std::string canonical;          // the document read back, after "program" and "version"
  std::string err;                // standard error
  std::function<void(const List_run&)> setup = nullptr;
};

void PrintTo(const Json_case& c, std::ostream* os) { *os << c.name; }

class Json : public testing::TestWithParam<Json_case> {};

TEST_P(Json, IsOneDocumentReadBackExactly) {
  const Json_case& c = GetParam();
  List_run run(list_text);
  run.sized("A.TXT", 1234);
  run.file("NEW.TXT", "new\n");
  if (c.setup) c.setup(run);
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(a == "L" ? e2e::list_arg : a == "D" ? run.files_arg() : a);
  qtest::Result r = qtest::run_binary(run.drives(), args);
  expect_document(r, head + c.canonical);
  EXPECT_EQ(r.err, c.err);
}

const std::string current_list = entries + e2e::summary("1,234" + std::string(23, ' '), "1" + std::string(27, ' '));
const std::string done = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking....Complete !\n";
const std::string checked = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nChecking..\n";
const std::string usage = "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n";

INSTANTIATE_TEST_SUITE_P(
    EachEnd, Json,
    testing::Values(
        Json_case{"Complete", {"--json", "L", "D"},
                  paths + R"("mode":"update","outcome":"complete","error_code":0,"message":[],"bytes":1234,"files":1})",
                  qtest::banner() + done},
        Json_case{"CompleteWithFindings", {"L", "--missing", "D", "--unlisted", "--json", "-q"},
                  paths + R"("mode":"update","outcome":"complete","error_code":0,"message":[],"bytes":1234,"files":1,)"
                          R"("missing":["GONE.TXT"],"unlisted":["NEW.TXT"]})",
                  ""},
        Json_case{"Current", {"--check", "--json", "L", "D"},
                  paths + R"("mode":"check","outcome":"current","error_code":0,"message":[],"bytes":1234,"files":1,)"
                          R"("list_holds":{"bytes":"1,234","files":"1"}})",
                  qtest::banner() + checked + "Total Bytes in this Directory:  1,234 (current)\n" +
                      "Total Files in this Directory:  1 (current)\n",
                  [](const List_run& r) { r.tree().write("c/LISTS/LIST.TXT", current_list); }},
        Json_case{"Stale", {"--check", "--json", "-q", "L", "D"},
                  paths + R"("mode":"check","outcome":"stale","error_code":0,"message":[],"bytes":1234,"files":1,)"
                          R"("list_holds":{"bytes":"old total, to be overwritten","files":"old total, to be overwritten"}})",
                  ""},
        Json_case{"NoFiles", {"--json", "-q", "--missing", "L", "D:\\"},
                  R"("list":"C:\\LISTS\\LIST.TXT","dir":"D:\\","mode":"update","outcome":"complete","error_code":6,)"
                  R"("message":["No Files were found. Please check your","specified directory."],"bytes":0,"files":0,)"
                  R"("missing":["A.TXT","GONE.TXT"]})",
                  e2e::no_files_warning},
        Json_case{"Stopped", {"--json", "--missing", "--unlisted", "--check", "L", "D"},
                  paths + R"("mode":"check","outcome":"stopped","error_code":4,)"
                          R"("message":["Please run KALDERN on file C:\\LISTS\\LIST.TXT first."],"bytes":null,"files":null,)"
                          R"("list_holds":null,"missing":null,"unlisted":null})",
                  e2e::refused(),
                  [](const List_run& r) { r.tree().write("c/LISTS/LIST.TXT", entries); }},
        Json_case{"StoppedAfterTheScan", {"--json", "L", "D"},
                  paths + R"("mode":"update","outcome":"stopped","error_code":4,)"
                          R"("message":["Please run KALDERN on file C:\\LISTS\\LIST.TXT first."],"bytes":1234,"files":1})",
                  qtest::banner() + "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking...\a\n"
                                    "Please run KALDERN on file C:\\LISTS\\LIST.TXT first.\nError Code 4\n",
                  [](const List_run& r) {
                    r.tree().write("c/LISTS/LIST.TXT", entries + "Total Bytes in this Directory:  \r\n");
                  }},
        Json_case{"DriveNotSelected", {"--json", "L", "F:\\X"},
                  R"("list":"C:\\LISTS\\LIST.TXT","dir":"F:\\X","mode":"update","outcome":"stopped","error_code":1,)"
                  R"("message":["Error changing to drive F:"],"bytes":null,"files":null})",
                  qtest::banner() + "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking"
                                    "Error changing to drive F:\nError Code 1\n"},
        qtest::windows_binary()
            ? Json_case{"NoDriveLetter", {"--json", "-q", "\\LISTS\\LIST.TXT", "D"},
                        R"("list":"\\LISTS\\LIST.TXT","dir":"D:\\FILES","mode":"update","outcome":"stopped",)"
                        R"("error_code":1,"message":["Error changing to drive :"],"bytes":null,"files":null})",
                        "Error changing to drive :\nError Code 1\n"}
            // On Linux a host path, whose directory is not there.
            : Json_case{"NoDriveLetter", {"--json", "-q", "\\LISTS\\LIST.TXT", "D"},
                        R"("list":"\\LISTS\\LIST.TXT","dir":"D:\\FILES","mode":"update","outcome":"stopped",)"
                        R"("error_code":2,"message":["chdir(): No such file or directory"],"bytes":null,"files":null})",
                        "chdir(): No such file or directory\nError Code 2\n"},
        Json_case{"Usage", {"--json", "L"},
                  R"("list":"C:\\LISTS\\LIST.TXT","dir":null,"mode":"update","outcome":"stopped","error_code":0,)"
                  R"("message":["Syntax is:  quorvex [PATH FILE] [PATH TO FILES]"],"bytes":null,"files":null})",
                  usage},
        Json_case{"UnknownOption", {"--json", "--xyz", "--unlisted"},
                  R"("list":null,"dir":null,"mode":"update","outcome":"stopped","error_code":0,)"
                  R"("message":["quorvex: unknown option '--xyz'","Try 'quorvex --help' for more information.",)"
                  R"("Syntax is:  quorvex [PATH FILE] [PATH TO FILES]"],"bytes":null,"files":null,"unlisted":null})",
                  "quorvex: unknown option '--xyz'\nTry 'quorvex --help' for more information.\n" + usage}),
    [](const auto& info) { return info.param.name; });

// --help and --version are no runs: they print as without --json.
TEST(Json, LeavesHelpAndVersionAsTheyAre) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    qtest::Result plain = qtest::run_binary(std::nullopt, {option});
    qtest::Result json = qtest::run_binary(std::nullopt, {"--json", option});
    EXPECT_EQ(json.out, plain.out);
    EXPECT_EQ(json.err, "");
  }
}

// Totals past 2^64 are exact integers in the document.
TEST(Json, CarriesTotalsPast64BitsExactly) {
  List_run run("ONE.BIN\r\nTWO.BIN\r\nTHREE.BIN\r\n" + e2e::summary(e2e::old_value, e2e::old_value));
  qtest::Largest_files files(run.tree().at(run.files_rel("")));
  if (!files.why_not().empty()) GTEST_SKIP() << files.why_not();
  qtest::Result r = run.run({"--json", "-q"});
  expect_document(r, head + paths +
                         R"("mode":"update","outcome":"complete","error_code":0,"message":[],)"
                         R"("bytes":27670116110564327421,"files":3})");
  EXPECT_EQ(r.err, "");
}

// Names with quotes, backslashes, control characters and bytes that are
// not UTF-8, in the list and on disk, come out as their finding lines
// show them, in a document that is valid JSON.
// The list is read as UTF-8, so that its bytes that are no UTF-8 stay
// bytes that do not decode.
TEST(Json, WritesHostileNamesAsValidText) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("Windows names hold no control characters, nor bytes that are not UTF-8");
  const std::string listed = std::string("Q\"\x01\xff\x1f.TXT") + "\r\n" + "caf\xc3\xa9.TXT\r\n";
  List_run run(listed + e2e::summary(e2e::old_value, e2e::old_value));
  run.file("new\nline\t\\\"\x7f\xfe", "x");
  run.file("\xe2\x82\xac.TXT", "euro");
  qtest::Result r = run.run({"--json", "-q", "--missing", "--unlisted", "--codepage=utf-8"});
  expect_document(r, head + paths +
                         R"("mode":"update","outcome":"complete","error_code":6,)"
                         R"("message":["No Files were found. Please check your","specified directory."],)"
                         R"("bytes":0,"files":0,"missing":["Q\"\\001\\377\\037.TXT","caf\u00e9.TXT"],)"
                         R"("unlisted":["new\\nline\\t\\\\\"\\177\\376","\u20ac.TXT"]})");
}

}  // namespace
