// --json, end to end: one document on standard output for every run,
// read back by Python's json, which keeps big integers exact, and shown
// here in its canonical ASCII form, members in the order written (the
// hints, which name the test's temporary tree, apart); and by rapidjson,
// turning names back into their bytes.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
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
      "python3 -c 'import json, sys; d = json.loads(sys.stdin.buffer.read().decode(\"utf-8\")); d.pop(\"hints\"); "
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
  // This has to come first: on empty output find gives npos, and size() - 1 wraps round to the
  // same value, so the next check would pass. The assertion leaves this function only; the calling
  // test goes on.
  ASSERT_FALSE(r.out.empty());
  // The first newline must also be the last byte, which rules out a missing newline, a second line
  // and text after the document.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  // The added newline is the one Python's print writes, not the one ending the run's output.
  EXPECT_EQ(read_back(r.out), canonical + "\n") << r.out;
}

const std::string head = R"({"program":"quorvex","version":")" + std::string(quorvex::version) + R"(",)";
const std::string paths = R"("list":"C:\\LISTS\\LIST.TXT","dir":"D:\\FILES",)";
// The list's code page, once the run has read it.
const std::string utf8 = R"("code_page":"utf-8",)";
const std::string no_page = R"("code_page":null,)";
const std::string entries = e2e::lines({"A.TXT       the one file", "GONE.TXT    not there"});
const std::string list_text = entries + e2e::summary(e2e::old_value, e2e::old_value);

struct Json_case {
  std::string name;
  std::vector<std::string> args;  // "L" and "D" stand for the list path and the files directory
  std::string canonical;          // the document read back, after "program" and "version"
  std::string err;                // standard error
  // Runs after the default list and files are in place, so a case can overwrite the list before
  // the binary starts. Left null, the defaults stand.
  std::function<void(const List_run&)> setup = nullptr;
};

// GoogleTest calls this to show a parameter in its messages; without it a case would be printed as
// raw bytes.
void PrintTo(const Json_case& c, std::ostream* os) { *os << c.name; }

class Json : public testing::TestWithParam<Json_case> {};

TEST_P(Json, IsOneDocumentReadBackExactly) {
  const Json_case& c = GetParam();
  List_run run(list_text);
  run.sized("A.TXT", 1234);
  run.file("NEW.TXT", "new\n");
  if (c.setup) c.setup(run);
  std::vector<std::string> args;
  // Only an argument that is exactly "L" or "D" is replaced; "D:\\" or "F:\\X" passes through as
  // written.
  for (const std::string& a : c.args) args.push_back(a == "L" ? e2e::list_arg : a == "D" ? run.files_arg() : a);
  qtest::Result r = qtest::run_binary(run.drives(), args);
  expect_document(r, head + c.canonical);
  EXPECT_EQ(r.err, c.err);
}

// Both fields are padded to 28 characters, 5 + 23 and 1 + 27, the width of the old text they
// replace. The document's "list_holds" gives them without the trailing blanks.
const std::string current_list = entries + e2e::summary("1,234" + std::string(23, ' '), "1" + std::string(27, ' '));
const std::string done = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking....Complete !\n";
const std::string checked = "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nChecking..\n";
const std::string usage = "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n";

INSTANTIATE_TEST_SUITE_P(
    EachEnd, Json,
    testing::Values(
        Json_case{"Complete", {"--json", "L", "D"},
                  paths + utf8 + R"("mode":"update","outcome":"complete","error_code":0,"message":[],"bytes":1234,"files":1})",
                  qtest::banner() + done},
        Json_case{"CompleteWithFindings", {"L", "--missing", "D", "--unlisted", "--json", "-q"},
                  paths + utf8 + R"("mode":"update","outcome":"complete","error_code":0,"message":[],"bytes":1234,"files":1,)"
                          R"("missing":["GONE.TXT"],"unlisted":["NEW.TXT"]})",
                  ""},
        Json_case{"Current", {"--check", "--json", "L", "D"},
                  paths + utf8 + R"("mode":"check","outcome":"current","error_code":0,"message":[],"bytes":1234,"files":1,)"
                          R"("list_holds":{"bytes":"1,234","files":"1"}})",
                  qtest::banner() + checked + "Total Bytes in this Directory:  1,234 (current)\n" +
                      "Total Files in this Directory:  1 (current)\n",
                  [](const List_run& r) { r.tree().write("c/LISTS/LIST.TXT", current_list); }},
        Json_case{"Stale", {"--check", "--json", "-q", "L", "D"},
                  paths + utf8 + R"("mode":"check","outcome":"stale","error_code":0,"message":[],"bytes":1234,"files":1,)"
                          R"("list_holds":{"bytes":"old total, to be overwritten","files":"old total, to be overwritten"}})",
                  ""},
        Json_case{"NoFiles", {"--json", "-q", "--missing", "L", "D:\\"},
                  R"("list":"C:\\LISTS\\LIST.TXT","dir":"D:\\","code_page":"utf-8","mode":"update","outcome":"complete","error_code":6,)"
                  R"("message":["No Files were found. Please check your","specified directory."],"bytes":0,"files":0,)"
                  R"("missing":["A.TXT","GONE.TXT"]})",
                  e2e::no_files_warning},
        Json_case{"Stopped", {"--json", "--missing", "--unlisted", "--check", "L", "D"},
                  paths + no_page + R"("mode":"check","outcome":"stopped","error_code":4,)"
                          R"("message":["Please run KALDERN on file C:\\LISTS\\LIST.TXT first."],"bytes":null,"files":null,)"
                          R"("list_holds":null,"missing":null,"unlisted":null})",
                  e2e::refused(),
                  [](const List_run& r) { r.tree().write("c/LISTS/LIST.TXT", entries); }},
        Json_case{"StoppedAfterTheScan", {"--json", "L", "D"},
                  paths + utf8 + R"("mode":"update","outcome":"stopped","error_code":4,)"
                          R"("message":["Please run KALDERN on file C:\\LISTS\\LIST.TXT first."],"bytes":1234,"files":1})",
                  qtest::banner() + "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking...\a\n"
                                    "Please run KALDERN on file C:\\LISTS\\LIST.TXT first.\nError Code 4\n",
                  [](const List_run& r) {
                    r.tree().write("c/LISTS/LIST.TXT", entries + "Total Bytes in this Directory:  \r\n");
                  }},
        Json_case{"DriveNotSelected", {"--json", "L", "F:\\X"},
                  R"("list":"C:\\LISTS\\LIST.TXT","dir":"F:\\X","code_page":"utf-8","mode":"update","outcome":"stopped","error_code":1,)"
                  R"("message":["Error changing to drive F:"],"bytes":null,"files":null})",
                  qtest::banner() + "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nWorking"
                                    "Error changing to drive F:\nError Code 1\n"},
        qtest::windows_binary()
            ? Json_case{"NoDriveLetter", {"--json", "-q", "\\LISTS\\LIST.TXT", "D"},
                        R"("list":"\\LISTS\\LIST.TXT","dir":"D:\\FILES","code_page":null,"mode":"update",)"
                        R"("outcome":"stopped","error_code":1,"message":["Error changing to drive :"],"bytes":null,)"
                        R"("files":null})",
                        "Error changing to drive :\nError Code 1\n"}
            // On Linux a host path, whose directory is not there.
            : Json_case{"NoDriveLetter", {"--json", "-q", "\\LISTS\\LIST.TXT", "D"},
                        R"("list":"\\LISTS\\LIST.TXT","dir":"D:\\FILES","code_page":null,"mode":"update",)"
                        R"("outcome":"stopped","error_code":2,"message":["chdir(): No such file or directory"],)"
                        R"("bytes":null,"files":null})",
                        "chdir(): No such file or directory\nError Code 2\n"},
        Json_case{"Usage", {"--json", "L"},
                  R"("list":"C:\\LISTS\\LIST.TXT","dir":null,"code_page":null,"mode":"update","outcome":"stopped","error_code":0,)"
                  R"("message":["Syntax is:  quorvex [PATH FILE] [PATH TO FILES]"],"bytes":null,"files":null})",
                  usage},
        Json_case{"UnknownOption", {"--json", "--xyz", "--unlisted"},
                  R"("list":null,"dir":null,"code_page":null,"mode":"update","outcome":"stopped","error_code":0,)"
                  R"("message":["quorvex: unknown option '--xyz'","Try 'quorvex --help' for more information.",)"
                  R"("Syntax is:  quorvex [PATH FILE] [PATH TO FILES]"],"bytes":null,"files":null,"unlisted":null})",
                  "quorvex: unknown option '--xyz'\nTry 'quorvex --help' for more information.\n" + usage}),
    [](const auto& info) { return info.param.name; });

// --help and --version are no runs: they print as without --json.
TEST(Json, LeavesHelpAndVersionAsTheyAre) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    // The plain run is the reference, so this test needs no copy of the help or version text.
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
  expect_document(r, head + paths + utf8 +
                         R"("mode":"update","outcome":"complete","error_code":0,"message":[],)"
                         R"("bytes":27670116110564327421,"files":3})");
  EXPECT_EQ(r.err, "");
}

// The bytes of base64 text; every character of it is one of base64's.
std::string from_base64(std::string_view text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<std::uint32_t>(digits.find(c));
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xff);
    }
  }
  return out;
}

// A document parsed by a JSON reader that checks its UTF-8.
rapidjson::Document parsed(const std::string& document) {
  rapidjson::Document d;
  d.Parse<rapidjson::kParseValidateEncodingFlag>(document.c_str(), document.size());
  EXPECT_FALSE(d.HasParseError()) << document;
  return d;
}

// The names of an array of the document turned back into their bytes: a
// string is the name's text, whose UTF-8 bytes are the name's (the list
// is read as UTF-8), an object its bytes in base64.
std::vector<std::string> names_in(const rapidjson::Document& d, const char* key) {
  std::vector<std::string> names;
  if (!d.IsObject() || !d.HasMember(key) || !d[key].IsArray()) return {"no array " + std::string(key)};
  for (const rapidjson::Value& v : d[key].GetArray()) {
    if (v.IsString()) {
      names.emplace_back(v.GetString(), v.GetStringLength());
    } else if (v.IsObject() && v.MemberCount() == 1 && v.HasMember("bytes") && v["bytes"].IsString()) {
      names.push_back("bytes:" + from_base64(v["bytes"].GetString()));
    } else {
      names.push_back("neither a string nor {\"bytes\": ...}");
    }
  }
  return names;
}

// No control character, C0, DEL or C1, stands raw in the document but the
// line end that ends it.
void expect_no_raw_control(const std::string& document) {
  for (std::size_t i = 0; i + 1 < document.size(); ++i) {
    const auto byte = static_cast<unsigned char>(document[i]);
    const auto next = static_cast<unsigned char>(document[i + 1]);
    EXPECT_FALSE(byte < 0x20 || byte == 0x7f || (byte == 0xc2 && next >= 0x80 && next <= 0x9f))
        << "raw control character at " << i << " of " << document;
  }
}

// Names with a backslash, a quote, control characters, DEL, a C1
// character and bytes that are not UTF-8, in the list and on disk, come
// back from a JSON reader as the names themselves, or as their bytes
// where they do not decode.
TEST(Json, GivesAReaderTheNamesThemselves) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("Windows names hold no control characters, nor bytes that are not UTF-8");
  const std::vector<std::string> listed = {"B\\S.TXT", "Q\"T.TXT", "\x01" "C.TXT", "\x7f" "D.TXT",
                                           "\xc2\x85" "E.TXT", "caf\xc3\xa9.TXT", "\xff\xfe" "F.TXT"};
  std::string list;
  for (const std::string& name : listed) list += name + "\r\n";
  List_run run(list + e2e::summary(e2e::old_value, e2e::old_value));
  const std::vector<std::string> on_disk = {"b\\s", "q\"t", "new\nline\ttab", "d\x7f" "d", "e\xc2\x9f" "e",
                                            "\xe2\x82\xac.TXT", "\xc0\xaf.TX", "f\xff\xfe"};
  for (const std::string& name : on_disk) run.file(name, "x");
  qtest::Result r = run.run({"--json", "-q", "--missing", "--unlisted", "--codepage=utf-8"});
  expect_no_raw_control(r.out);
  rapidjson::Document d = parsed(r.out);
  std::vector<std::string> expected_missing = listed;
  expected_missing.back() = "bytes:" + listed.back();
  EXPECT_EQ(names_in(d, "missing"), expected_missing);
  std::vector<std::string> unlisted = names_in(d, "unlisted");
  // An overlong form does not decode either.
  std::vector<std::string> expected_unlisted = on_disk;
  for (std::size_t i = on_disk.size() - 2; i < on_disk.size(); ++i) expected_unlisted[i] = "bytes:" + on_disk[i];
  std::sort(unlisted.begin(), unlisted.end());
  std::sort(expected_unlisted.begin(), expected_unlisted.end());
  EXPECT_EQ(unlisted, expected_unlisted);
  ASSERT_TRUE(d.HasMember("code_page"));
  EXPECT_STREQ(d["code_page"].GetString(), "utf-8");
  // The escapes as written: the name rule's own are gone.
  EXPECT_NE(r.out.find(R"("B\\S.TXT","Q\"T.TXT","\u0001C.TXT","\u007fD.TXT","\u0085E.TXT","caf)"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"({"bytes":"//5GLlRYVA=="})"), std::string::npos) << r.out;
}

// An entry decodes in its list's code page, which the document names;
// one with a byte its page leaves undefined is its bytes.
TEST(Json, NamesTheCodePageTheEntriesDecodeIn) {
  struct Page_case {
    std::string page;  // --codepage, none when empty
    std::string entry;
    std::string read_back;  // the name, or "bytes:" and its bytes
  };
  for (const Page_case& c : {Page_case{"", "CAF\x82.TXT", "CAF\u00e9.TXT"},
                             Page_case{"866", "\x9f.TXT", "\u042f.TXT"},
                             Page_case{"1252", "X\x81.TXT", "bytes:X\x81.TXT"}}) {
    SCOPED_TRACE(c.page);
    List_run run(c.entry + "\r\n" + e2e::summary(e2e::old_value, e2e::old_value));
    run.sized("A.TXT", 1);
    std::vector<std::string> options = {"--json", "-q", "--missing"};
    if (!c.page.empty()) options.push_back("--codepage=" + c.page);
    qtest::Result r = run.run(options);
    rapidjson::Document d = parsed(r.out);
    EXPECT_EQ(names_in(d, "missing"), std::vector<std::string>{c.read_back});
    ASSERT_TRUE(d.HasMember("code_page") && d["code_page"].IsString()) << r.out;
    EXPECT_EQ(std::string(d["code_page"].GetString()), c.page.empty() ? "437" : c.page);
  }
}

// The lines of a JSON array, or a note that there is none.
std::vector<std::string> strings_in(const rapidjson::Document& d, const char* key) {
  if (!d.IsObject() || !d.HasMember(key) || !d[key].IsArray()) return {"no array " + std::string(key)};
  std::vector<std::string> lines;
  for (const rapidjson::Value& v : d[key].GetArray()) {
    lines.push_back(v.IsString() ? std::string(v.GetString(), v.GetStringLength()) : "not a string");
  }
  return lines;
}

// The hints that standard error showed, without their "quorvex: ".
std::vector<std::string> hints_shown(const std::string& err) {
  std::vector<std::string> hints;
  for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = err.substr(at, end - at);
    if (line.rfind("quorvex: ", 0) == 0) hints.push_back(line.substr(9));
  }
  return hints;
}

// The host path of a name in the tree, as the program under test writes
// it: the Windows program sees the tree through drive Z:.
std::string host_path(const qtest::Temp_tree& tree, const std::string& rel) {
  std::string path = tree.at(rel);
  if (!qtest::windows_binary()) return path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// A stop's hints are in the document whether or not standard error
// showed them, so that a script tells a missing list from one it may not
// read: with --verbose they are the lines shown.
TEST(Json, CarriesTheHintsOfAStopShownOrNot) {
  List_run run(list_text);
  const std::vector<std::string> args = {"--json", "C:\\LISTS\\NONE.TXT", run.files_arg()};
  qtest::Result quiet = qtest::run_binary(run.drives(), args);
  std::vector<std::string> with_verbose = args;
  with_verbose.push_back("--verbose");
  qtest::Result verbose = qtest::run_binary(run.drives(), with_verbose);
  EXPECT_EQ(hints_shown(quiet.err), std::vector<std::string>{});
  const std::vector<std::string> shown = hints_shown(verbose.err);
  ASSERT_EQ(shown.size(), 1u) << verbose.err;
  EXPECT_EQ(shown[0].rfind("tried " + host_path(run.tree(), "c/LISTS/NONE.TXT") + ": ", 0), 0u) << shown[0];
  for (const qtest::Result* r : {&quiet, &verbose}) {
    rapidjson::Document d = parsed(r->out);
    EXPECT_EQ(strings_in(d, "hints"), shown);
    EXPECT_EQ(d["error_code"].GetInt(), 3);
  }
}

// A run without a stop has the hints of its closing warning, and one
// that ends cleanly none.
TEST(Json, CarriesTheHintsOfTheNoFilesWarning) {
  List_run run(list_text);
  qtest::Result r = run.run({"--json", "-q"});
  EXPECT_EQ(strings_in(parsed(r.out), "hints"),
            (std::vector<std::string>{"searched " + host_path(run.tree(), "d/FILES"),
                                      "entries in the list: 2, found there: none; --missing lists them"}));
  run.sized("A.TXT", 1);
  r = run.run({"--json", "-q"});
  EXPECT_EQ(strings_in(parsed(r.out), "hints"), std::vector<std::string>{});
}

// A code page that QUORVEX_CODEPAGE names but no code page has refuses
// the run as --codepage's would, and its line is in the message too.
TEST(Json, TellsARefusedCodePageFromTheEnvironmentAsFromTheOption) {
  List_run run(list_text);
  qtest::Result option = run.run({"--json", "--codepage=bogus"});
  qtest::Result environment = run.run({"--json"}, "bogus");
  const std::vector<std::string> message = {
      "quorvex: unknown code page 'bogus' (known: 437, 850, 852, 857, 860, 861, 863, 865, 866, 1252, utf-8)",
      "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]"};
  EXPECT_EQ(strings_in(parsed(option.out), "message"), message);
  EXPECT_EQ(strings_in(parsed(environment.out), "message"), message);
  EXPECT_EQ(environment.err, option.err);
}

}  // namespace
