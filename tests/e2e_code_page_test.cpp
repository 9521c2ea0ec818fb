// Names in a list's code page: decoded, and matched against the host's
// names ignoring letter case by Unicode's simple and common folding, both
// sides composed; the exact name first, then byte order.  Each case lists
// one entry over a few files of lengths 1, 2, 4, ..., so the byte total
// tells which of them the entry found.
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace {

struct Page_case {
  std::string name;
  std::string entry;               // the list's line, without its line end
  std::vector<std::string> files;  // host names (UTF-8 unless a case says not)
  std::string found;               // the byte total: which of files the entry finds, "0" for none
  std::vector<std::string> options = {};
  std::optional<std::string> env = {};  // QUORVEX_CODEPAGE
  std::string other_line = {};          // a line more, that may decide the list's code page
  bool byte_names = false;              // files has a name that is not UTF-8
};

void PrintTo(const Page_case& c, std::ostream* os) { *os << c.name; }

const std::vector<Page_case> page_cases = {
    // Code page 437, the choice for a list that is no UTF-8: é is 0x82,
    // É 0x90, Ü 0x9A, ñ 0xA4, ß 0xE1.
    {"Cp437SmallEFindsCapital", "CAF\x82.TXT", {"CAF\u00c9.TXT"}, "1"},
    {"Cp437CapitalEFindsSmall", "CAF\x90.TXT", {"caf\u00e9.txt"}, "1"},
    {"Cp437CapitalUFindsSmall", "M\x9aLLER.ZIP", {"m\u00fcller.zip"}, "1"},
    {"Cp437SmallNFindsCapital", "NI\xa4O.TXT", {"NI\u00d1O.TXT"}, "1"},
    {"Cp437SharpSFindsCapitalSharpS", "STRA\xe1" "E.TXT", {"STRA\u1e9eE.TXT"}, "1"},
    {"Cp437ExactCaseWins", "CAF\x90.TXT", {"caf\u00e9.txt", "CAF\u00c9.TXT"}, "2"},
    {"Cp437ByteOrderBreaksTies", "caf\x90.TXT", {"Caf\u00e9.txt", "CAF\u00c9.TXT"}, "2"},
    {"Cp437QuestionMarkIsOneAccentedLetter", "CAF?.TXT", {"caf\u00e9.txt", "CAFE.TXT", "CAF\u00c9S.TXT"}, "3"},
    {"Cp437AccentedQuestionMarkPattern", "?AF\x82.*", {"\u00c7af\u00e9.txt", "cafe.txt"}, "1"},
    // Code page 850: Á is 0xB5 (in 437 a box piece), ı 0xD5.
    {"Cp850CapitalAFindsSmall", "\xb5RBOL.TXT", {"\u00e1rbol.txt"}, "1", {"--codepage=850"}},
    {"Cp437IsNot850", "\xb5RBOL.TXT", {"\u00e1rbol.txt"}, "0"},
    {"Cp850DotlessIStaysApartFromI", "F\xd5LE.TXT", {"FILE.TXT", "f\u0131le.txt"}, "2", {"--codepage", "850"}},
    // Code page 866: Я is 0x9F, я 0xEF.
    {"Cp866CapitalYaFindsSmall", "\x9f.TXT", {"\u044f.txt"}, "1", {"--codepage=866"}},
    {"Cp866SmallYaFindsCapital", "\xef\xef.TXT", {"\u042f\u042f.TXT"}, "1", {}, "866"},
    // UTF-8, the choice for a list that is all UTF-8.
    {"Utf8SmallEFindsCapital", "caf\u00e9.txt", {"CAF\u00c9.TXT"}, "1"},
    {"Utf8CyrillicCase", "\u042f\u041d\u0412\u0410\u0420\u042c.TXT", {"\u044f\u043d\u0432\u0430\u0440\u044c.txt"}, "1"},
    {"Utf8CapitalSharpSFindsSharpS", "STRA\u1e9eE.TXT", {"stra\u00dfe.txt"}, "1"},
    {"Utf8SharpSIsNotSS", "STRASSE.TXT", {"stra\u00dfe.txt"}, "0"},
    {"Utf8DotlessIStaysApartFromI", "f\u0131le.txt", {"FILE.TXT"}, "0"},
    {"Utf8CapitalDottedIStaysApartFromI", "F\u0130LE.TXT", {"file.txt"}, "0"},
    {"Utf8ExactWins", "caf\u00e9.txt", {"CAF\u00c9.TXT", "caf\u00e9.txt"}, "2"},
    {"Utf8ByteOrderBreaksTies", "Caf\u00e9.txt", {"caf\u00e9.txt", "CAF\u00c9.TXT"}, "2"},
    {"Utf8ComposedFindsDecomposed", "CAF\u00c9.TXT", {"cafe\u0301.txt"}, "1"},
    {"Utf8DecomposedFindsComposed", "cafe\u0301.txt", {"CAF\u00c9.TXT"}, "1"},
    {"Utf8TwelveTwoByteLetters", "\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9.\u00c9\u00c9\u00c9comment",
     {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9.\u00e9\u00e9\u00e9"}, "1"},
    {"Utf8QuestionMarkIsOneCharacter", "\u00fc?ER.TXT", {"\u00dc\u00df" "ER.TXT", "\u00dcBER.TXT", "\u00dc\u00df\u00dfER.TXT"}, "3"},
    // Bytes that do not decode in UTF-8 set explicitly find no UTF-8 name.
    {"Utf8SetInvalidBytesFindNothing", "CAF\x82.TXT", {"CAF\u00c9.TXT"}, "0", {"--codepage=utf-8"}},
    // The auto choice: one byte that is no UTF-8, anywhere in the list,
    // makes it code page 437, and a name in UTF-8 then finds nothing;
    // QUORVEX_CODEPAGE or --codepage choose UTF-8 again, the option wins.
    {"AutoIs437ForAListThatIsNoUtf8", "caf\u00e9.txt", {"CAF\u00c9.TXT"}, "0", {}, {}, "\x82 a heading"},
    {"EnvironmentChoosesUtf8", "caf\u00e9.txt", {"CAF\u00c9.TXT"}, "1", {}, "utf-8", "\x82 a heading"},
    {"OptionChoosesUtf8", "caf\u00e9.txt", {"CAF\u00c9.TXT"}, "1", {"--codepage=UTF-8"}, {}, "\x82 a heading"},
    {"OptionWinsOverEnvironment", "\xb5RBOL.TXT", {"\u00e1rbol.txt"}, "0", {"--codepage=437"}, "850"},
    {"EnvironmentIsTheDefault", "\xb5RBOL.TXT", {"\u00e1rbol.txt"}, "1", {}, "850"},
    // A host name that is no UTF-8 is matched by its bytes, as is an
    // entry that does not decode.
    {"ByteNameFoundByItsBytes", "CAF\x82.TXT", {"caf\x82.txt"}, "1", {}, {}, {}, true},
    {"ByteNameFoundInUtf8List", "CAF\x82.TXT", {"caf\x82.txt", "CAF\u00c9.TXT"}, "1", {"--codepage=utf-8"}, {}, {}, true},
};

class Page : public testing::TestWithParam<Page_case> {};

TEST_P(Page, EntryFindsTheFileItNames) {
  const Page_case& c = GetParam();
  if (c.byte_names) QUORVEX_SKIP_FOR_WINDOWS_BINARY("Windows names are UTF-16: none is a byte string of no UTF-8");
  std::string list = e2e::lines({"Catalog", c.entry});
  if (!c.other_line.empty()) list += e2e::lines({c.other_line});
  list += e2e::summary(e2e::old_value, e2e::old_value);
  e2e::List_run run(list);
  std::uint64_t length = 1;
  for (const std::string& name : c.files) {
    run.sized(name, length);
    length *= 2;
  }
  qtest::Result r = run.run(c.options, c.env);
  // The lengths are powers of two: the total's bits are the files found.
  const std::string files = std::to_string(std::popcount(std::stoull(c.found)));
  std::string expected = e2e::lines({"Catalog", c.entry});
  if (!c.other_line.empty()) expected += e2e::lines({c.other_line});
  expected += e2e::summary(e2e::after(c.found), e2e::after(files));
  EXPECT_EQ(run.list(), expected);
  EXPECT_EQ(r.err, e2e::completed() + (c.found == "0" ? e2e::no_files_warning : ""));
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(EachCase, Page, testing::ValuesIn(page_cases),
                         [](const auto& info) { return info.param.name; });

const std::string usage = "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n";
const std::string known = " (known: 437, 850, 852, 857, 860, 861, 863, 865, 866, 1252, utf-8)\n";

// A code page of no known name, from the option or the environment, is
// told, and the run ends with the usage, the list untouched.
TEST(Page, UnknownNameEndsInTheUsage) {
  struct Row {
    std::vector<std::string> options;
    std::optional<std::string> env;
    std::string told;
  };
  const std::vector<Row> rows = {
      {{"--codepage=cp437"}, {}, "cp437"},
      {{"--codepage", "1251"}, "850", "1251"},
      {{}, "utf8", "utf8"},
      {{"--codepage="}, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.told);
    const std::string list = e2e::lines({"A.TXT"}) + e2e::summary(e2e::old_value, e2e::old_value);
    e2e::List_run run(list);
    run.sized("A.TXT", 1);
    std::vector<std::string> options = row.options;
    options.push_back("--exit-code");
    qtest::Result r = run.run(options, row.env);
    EXPECT_EQ(r.err, "quorvex: unknown code page '" + row.told + "'" + known);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(run.list(), list);
  }
}

// The components of a path argument match by the same rule: a directory
// "\u00e9t\u00e9" is "\u00c9T\u00c9" typed, and a decomposed "cafe\u0301" is "CAF\u00c9".
TEST(Page, PathComponentsMatchIgnoringUnicodeCase) {
  e2e::List_run run(e2e::lines({"A.TXT"}) + e2e::summary(e2e::old_value, e2e::old_value));
  run.tree().sized("d/\u00e9t\u00e9/cafe\u0301/A.TXT", 5);
  qtest::Launch launch;
  qtest::Result r = qtest::run_binary(run.drives(), {e2e::list_arg, "D:\\\u00c9T\u00c9\\CAF\u00c9"}, launch);
  EXPECT_EQ(r.err, e2e::completed());
  EXPECT_EQ(run.list(), e2e::lines({"A.TXT"}) + e2e::summary(e2e::after("5"), e2e::after("1")));
}

// --missing prints an entry decoded from the list's code page, in UTF-8,
// and so does --json.
TEST(Page, MissingEntriesPrintDecoded) {
  e2e::List_run run(e2e::lines({"CAF\x82.TXT", "\x9f.TXT"}) + e2e::summary(e2e::old_value, e2e::old_value));
  run.sized("A.TXT", 1);
  qtest::Result r = run.run({"--missing", "--codepage=866"});
  EXPECT_EQ(r.out, "missing CAF\u0412.TXT\nmissing \u042f.TXT\n");
  r = run.run({"--missing", "--json", "-q"}, "866");
  EXPECT_NE(r.out.find("\"missing\":[\"CAF\u0412.TXT\",\"\u042f.TXT\"]"), std::string::npos) << r.out;
}

}  // namespace
