// Completed runs of the binary: the two totals written in place with
// their commas and trailing blanks, every other byte of the list kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e_support.h"

namespace {

using e2e::after;
using e2e::completed;
using e2e::Drives;
using e2e::lines;
using e2e::List_run;
using e2e::old_value;
using e2e::summary;

// One shape of list and drive layout. The test builds both its input and its expected text from
// the same case, so line ends and tail must come through the run unchanged.
struct Layout_case {
  std::string name;
  Drives drives;
  std::string eol;
  std::string tail;  // what follows the last line
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const Layout_case& c, std::ostream* os) { *os << c.name; }

// The tuple order must match testing::Combine below: the case first, then the thread setting.
class Layout : public testing::TestWithParam<std::tuple<Layout_case, e2e::Threads>> {};

// Only the two number fields vary between calls, so comparing two results checks every other byte
// too. The entries mix letter case, and MISSING.TXT never gets a file, so four entries lead to a
// count of 3.
std::string photo_list(const Layout_case& c, const std::string& bytes, const std::string& files) {
  return lines({"Listing of the photo archive", "", "Name        Description", "PHOTO1.JPG  harbour at dawn",
                "photo2.jpg  the old mill", "NOTES.TXT   captions", "MISSING.TXT lost in a move", ""},
               c.eol) +
         summary(bytes, files, c.eol) + lines({"End of listing"}, c.eol) + c.tail;
}

TEST_P(Layout, WritesBothTotalsInPlaceAndDeletesTheTemporaryFile) {
  const auto& [c, threads] = GetParam();
  List_run run(photo_list(c, old_value, old_value), c.drives, threads);
  // The sizes add up to 1234 + 56789 + 345 = 58,368. The second and third names differ in letter
  // case from their entries, so the total is reached only if matching ignores case.
  run.sized("PHOTO1.JPG", 1234);
  run.sized("PHOTO2.JPG", 56789);
  run.sized("notes.txt", 345);
  // Taken before the run: an unchanged inode afterwards shows that the list itself was written,
  // not replaced by a new file under its name.
  ino_t before = run.list_inode();

  qtest::Result r = run.run();

  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, completed());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run.list(), photo_list(c, after("58,368"), after("3")));
  EXPECT_EQ(run.list_inode(), before);
  EXPECT_FALSE(run.temp_left());
}

// Each layout runs with each thread setting. The last row puts a Ctrl-Z byte behind the final
// line, which must still be there afterwards.
INSTANTIATE_TEST_SUITE_P(Lists, Layout,
                         testing::Combine(testing::Values(Layout_case{"TwoDrivesCrLf", Drives::two, "\r\n", ""},
                                         Layout_case{"OneDriveCrLf", Drives::one, "\r\n", ""},
                                         Layout_case{"TwoDrivesLf", Drives::two, "\n", ""},
                                         Layout_case{"OneDriveLf", Drives::one, "\n", ""},
                                         Layout_case{"CrLfEndingInCtrlZ", Drives::two, "\r\n", "\x1a"}),
                                          testing::ValuesIn(e2e::thread_settings)),
                         e2e::case_and_threads<Layout_case>);

struct Totals_case {
  std::string name;
  std::vector<std::uint64_t> sizes;  // one listed file of each size
  // The expected numbers with their commas but without trailing blanks; after() is given those
  // separately.
  std::string bytes;
  std::string files;
  // Blanks expected behind the bytes number. Rows with up to 13 characters keep 15; a number of 17
  // characters needs 11, as 17 + 11 = 28.
  std::size_t bytes_trailer = 15;
};

void PrintTo(const Totals_case& c, std::ostream* os) { *os << c.name; }

class Totals : public testing::TestWithParam<std::tuple<Totals_case, e2e::Threads>> {};

TEST_P(Totals, WritesGroupedNumbers) {
  const auto& [c, threads] = GetParam();
  std::string entries;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < c.sizes.size(); ++i) names.push_back("F" + std::to_string(i) + ".DAT");
  // Pads each name to 12 columns, so the description starts at the 13th. The longest name here,
  // F999.DAT, has 8 characters and gets 4 blanks; a name over 12 would make the unsigned
  // subtraction wrap.
  for (const std::string& n : names) entries += n + std::string(12 - n.size(), ' ') + "data file\r\n";
  List_run run(entries + summary(old_value, old_value), Drives::two, threads);
  for (std::size_t i = 0; i < c.sizes.size(); ++i) run.sized(names[i], c.sizes[i]);

  qtest::Result r = run.run();

  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, completed());
  EXPECT_EQ(run.list(), entries + summary(after(c.bytes, c.bytes_trailer), after(c.files)));
  EXPECT_FALSE(run.temp_left());
}

// The rows sit on both sides of the first comma (999 and 1,000) and give the count one to four
// digits. An empty file adds no bytes but still counts as one file.
INSTANTIATE_TEST_SUITE_P(
    Commas, Totals,
    testing::Combine(testing::Values(Totals_case{"Zero", {0}, "0", "1"}, Totals_case{"ThreeDigits", {999}, "999", "1"},
                    Totals_case{"FourDigits", {1000}, "1,000", "1"}, Totals_case{"FiveDigits", {12345}, "12,345", "1"},
                    Totals_case{"SixDigits", {123456}, "123,456", "1"},
                    Totals_case{"SevenDigits", {1234567}, "1,234,567", "1"},
                    Totals_case{"SumOfTwo", {600, 400}, "1,000", "2"},
                    Totals_case{"FiveFiles", std::vector<std::uint64_t>(5, 2), "10", "5"},
                    Totals_case{"TwentyFiveFiles", std::vector<std::uint64_t>(25, 2), "50", "25"},
                    Totals_case{"HundredFiles", std::vector<std::uint64_t>(100, 2), "200", "100"},
                    Totals_case{"ThousandFiles", std::vector<std::uint64_t>(1000, 2), "2,000", "1,000"}),
                     testing::ValuesIn(e2e::thread_settings)),
    e2e::case_and_threads<Totals_case>);

// Sizes of nine digits and more, totals past 32 bits, and numbers wider
// than 13 characters, whose trailer shrinks so that the field stays 28
// characters wide.
INSTANTIATE_TEST_SUITE_P(
    Wide, Totals,
    testing::Combine(testing::Values(Totals_case{"NineDigitFile", {100000000}, "100,000,000", "1"},
                    Totals_case{"EightDigitsAddUpToNine", {99999999, 1}, "100,000,000", "2"},
                    Totals_case{"LargestOf32Bits", {4294967295}, "4,294,967,295", "1"},
                    Totals_case{"Past32Bits", {4294967295, 2}, "4,294,967,297", "2"},
                    Totals_case{"TwoFilesOverFourGiB", {3221225472, 3221225472}, "6,442,450,944", "2"},
                    Totals_case{"FourteenCharacters", {10000000000}, "10,000,000,000", "1", 14},
                    Totals_case{"SeventeenCharacters", {1099511627776}, "1,099,511,627,776", "1", 11}),
                     testing::ValuesIn(e2e::thread_settings)),
    e2e::case_and_threads<Totals_case>);

// One file listed again and again: a count past the 32,767 of a signed
// 16-bit counter, and past 65,535.
class Many_entries : public testing::TestWithParam<e2e::Threads> {};

// Repeated entries are counted each time, not once per file: 70,000 entries of 3 bytes give
// 210,000. A 16-bit count would wrap to 70,000 - 65,536 = 4,464.
TEST_P(Many_entries, CountsPastSixteenBits) {
  std::string entries;
  for (int i = 0; i < 70000; ++i) entries += "SAME.TXT    again\r\n";
  List_run run(entries + summary(old_value, old_value), Drives::two, GetParam());
  run.sized("SAME.TXT", 3);

  qtest::Result r = run.run();

  EXPECT_EQ(r.err, completed());
  // Compared in two parts: a failure diff of the whole list would be huge.
  std::string list = run.list();
  EXPECT_TRUE(list.compare(0, entries.size(), entries) == 0);
  EXPECT_EQ(list.substr(entries.size()), summary(after("210,000"), after("70,000")));
}

// The parameter is the thread setting alone, not a tuple, so its own name serves as the test name.
INSTANTIATE_TEST_SUITE_P(Totals, Many_entries, testing::ValuesIn(e2e::thread_settings),
                         [](const auto& info) { return info.param.name; });

// The second run starts from a list that already holds totals, 4096 + 1904 = 6,000, and must
// neither add to them nor shift any byte.
TEST(Totals, SecondRunGivesTheSameFile) {
  const std::string entries = lines({"A.TXT       first", "B.TXT       second"});
  List_run run(entries + summary(old_value, old_value));
  run.sized("A.TXT", 4096);
  run.sized("B.TXT", 1904);

  qtest::Result first = run.run();
  // Saved now because the second run writes to the same list.
  std::string after_first = run.list();
  qtest::Result second = run.run();

  EXPECT_EQ(first.err, completed());
  EXPECT_EQ(second.err, completed());
  EXPECT_EQ(after_first, entries + summary(after("6,000"), after("2")));
  EXPECT_EQ(run.list(), after_first);
}

// A run writes the number and 15 blanks, not the whole 28-character field, so the end of the older
// text can remain.
TEST(Totals, ShorterValueIsFollowedByBlanksOverTheLongerOne) {
  const std::string entries = lines({"A.TXT       the only file"});
  List_run run(entries + summary(old_value, old_value));
  run.sized("A.TXT", 1234567);
  run.run();
  // 9 characters and 15 blanks cover 24 of 28, leaving the last four of the old value. This is an
  // ASSERT because the second half relies on exactly this state.
  ASSERT_EQ(run.list(), entries + summary("1,234,567" + std::string(15, ' ') + "tten", after("1")));

  run.sized("A.TXT", 12345);
  qtest::Result r = run.run();

  EXPECT_EQ(r.err, completed());
  // The second run covers only 6 + 15 = 21 characters. The other 3 of the 18 blanks are left from
  // the first run, and the old ending stays.
  EXPECT_EQ(run.list(), entries + summary("12,345" + std::string(18, ' ') + "tten", after("1")));
}

TEST(Totals, NoFileFoundWritesZerosAndWarns) {
  const std::string entries = lines({"GONE.TXT    not there", "ALSO.TXT    nor this"});
  List_run run(entries + summary(old_value, old_value));
  // A file that exists but is not listed: its 10 bytes must not reach the total.
  run.sized("OTHER.TXT", 10);

  qtest::Result r = run.run();

  EXPECT_EQ(r.out, "");
  // The warning comes after the normal completion text, and the exit status stays 0.
  EXPECT_EQ(r.err, completed() + e2e::no_files_warning);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run.list(), entries + summary(after("0"), after("0")));
  EXPECT_FALSE(run.temp_left());
}

}  // namespace
