// Which of a name's twins (other letter case, other composition) an entry
// finds, end to end, with and without a pool of threads: the pick is made
// among the files a search finds, so a directory or FIFO of the entry's
// own spelling hides no file; the same bytes win first, then the same
// text composed otherwise, then other letter case.  And "?" stands for
// one character of a name as it shows composed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e_support.h"

namespace {

enum class Kind { file, dir, fifo };

struct Twin {
  std::string name;
  Kind kind = Kind::file;
};

struct Twins_case {
  std::string name;
  std::string entry;
  std::vector<Twin> twins;  // the files of length 1, 2, 4, ... in turn
  std::string found;        // the byte total: which of the files the entry finds, "0" for none
  std::string out;          // what --missing and --unlisted print
};

void PrintTo(const Twins_case& c, std::ostream* os) { *os << c.name; }

const std::vector<Twins_case> twins_cases = {
    {"DirectoryOfTheEntrysSpelling", "abc.txt", {{"abc.txt", Kind::dir}, {"ABC.TXT"}}, "1", ""},
    {"FifoOfTheEntrysSpelling", "abc.txt", {{"abc.txt", Kind::fifo}, {"ABC.TXT"}}, "1", ""},
    {"DecomposedDirectoryBesideComposedFile", "e\u0301.TXT", {{"e\u0301.TXT", Kind::dir}, {"\u00e9.TXT"}}, "1", ""},
    {"ComposedBytesWinOverDecomposed", "\u00e9.TXT", {{"e\u0301.TXT"}, {"\u00e9.TXT"}}, "2", "unlisted e\u0301.TXT\n"},
    {"DecomposedBytesWinOverComposed", "\u03b1\u0301.TXT", {{"\u03ac.TXT"}, {"\u03b1\u0301.TXT"}}, "2",
     "unlisted \u03ac.TXT\n"},
    {"Cp437LetterWinsOverDecomposed", "\x82.TXT", {{"e\u0301.TXT"}, {"\u00e9.TXT"}}, "2", "unlisted e\u0301.TXT\n"},
    {"KelvinSignIsTheLetterComposedOtherwise", "K.TXT", {{"k.txt"}, {"\u212a.TXT"}}, "2", "unlisted k.txt\n"},
    {"QuestionMarkIsADottedCapitalI", "?.TXT", {{"\u0130.TXT"}, {"AB.TXT"}}, "1", "unlisted AB.TXT\n"},
    {"QuestionMarkIsAnAlphaWithYpogegrammeni", "?.TXT", {{"\u1fb3.TXT"}}, "1", ""},
    {"QuestionMarkIsNotALetterAndItsMark", "?.TXT", {{"W\u030a.TXT"}}, "0", "missing ?.TXT\nunlisted W\u030a.TXT\n"},
};

class Twins : public testing::TestWithParam<std::tuple<Twins_case, e2e::Threads>> {};

TEST_P(Twins, EntryFindsTheFileOfItsTwinsThatItNames) {
  const auto& [c, threads] = GetParam();
  const bool fifo = std::any_of(c.twins.begin(), c.twins.end(), [](const Twin& t) { return t.kind == Kind::fifo; });
  if (fifo) QUORVEX_SKIP_FOR_WINDOWS_BINARY("Windows has no FIFOs: Wine fails the status query of a Linux one");
  const std::string head = e2e::lines({c.entry});
  e2e::List_run run(head + e2e::summary(e2e::old_value, e2e::old_value), e2e::Drives::two, threads);
  std::uint64_t length = 1;
  for (const Twin& twin : c.twins) {
    switch (twin.kind) {
      case Kind::file:
        run.sized(twin.name, length);
        length *= 2;
        break;
      case Kind::dir:
        run.tree().dir(run.files_rel(twin.name));
        break;
      case Kind::fifo:
        ASSERT_EQ(::mkfifo(run.tree().at(run.files_rel(twin.name)).c_str(), 0600), 0);
        break;
    }
  }
  qtest::Result r = run.run({"--missing", "--unlisted"});
  const std::string files = std::to_string(std::popcount(std::stoull(c.found)));
  EXPECT_EQ(run.list(), head + e2e::summary(e2e::after(c.found), e2e::after(files)));
  EXPECT_EQ(r.err, e2e::completed() + (c.found == "0" ? e2e::no_files_warning : ""));
  EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(EachCase, Twins,
                         testing::Combine(testing::ValuesIn(twins_cases), testing::ValuesIn(e2e::thread_settings)),
                         e2e::case_and_threads<Twins_case>);

}  // namespace
