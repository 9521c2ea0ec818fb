// A number as its field shows it, with thousands commas, and the blanks
// that follow it; the decimal text of numbers past 64 bits.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "list/fields.h"
#include "platform/number_text.h"

namespace {

// Both sides are text, so a case can hold a number that no 64-bit integer can.
struct Grouping_case {
  std::string digits;
  std::string grouped;
};

void PrintTo(const Grouping_case& c, std::ostream* os) { *os << c.digits; }

class Grouped : public testing::TestWithParam<Grouping_case> {};

// The commas are placed by counting digits from the right, so the first group may have one, two or
// three digits.
TEST_P(Grouped, PutsACommaBeforeEveryGroupOfThreeFromTheRight) {
  EXPECT_EQ(quorvex::grouped(GetParam().digits), GetParam().grouped);
}

// The lengths cover each size of first group and the step from 999 to 1,000. The last number is 3
// * (2^63 - 1), past 64 bits: 20 digits, so a first group of two and six commas. The digits also
// make each test name, and must differ from case to case.
INSTANTIATE_TEST_SUITE_P(Numbers, Grouped,
                         testing::Values(Grouping_case{"0", "0"}, Grouping_case{"7", "7"}, Grouping_case{"42", "42"},
                                         Grouping_case{"999", "999"}, Grouping_case{"1000", "1,000"},
                                         Grouping_case{"12345", "12,345"}, Grouping_case{"123456", "123,456"},
                                         Grouping_case{"1234567", "1,234,567"},
                                         Grouping_case{"4294967295", "4,294,967,295"},
                                         Grouping_case{"10000000000", "10,000,000,000"},
                                         Grouping_case{"18446744073709551615", "18,446,744,073,709,551,615"},
                                         Grouping_case{"27670116110564327421", "27,670,116,110,564,327,421"}),
                         [](const auto& info) { return "Digits" + info.param.digits; });

// Number and blanks together stay within 28 characters. A grouped length of 13 still leaves room
// for all 15 blanks, 13 + 15 = 28; at 14 the blanks begin to shrink, and at 26 only 28 - 26 = 2
// are left.
TEST(Trailer_length, FifteenBlanksUntilTheFieldWouldPassTwentyEightCharacters) {
  struct Case {
    int grouped;
    int blanks;
  };
  for (Case c : {Case{1, 15}, Case{9, 15}, Case{13, 15}, Case{14, 14}, Case{17, 11}, Case{26, 2}}) {
    EXPECT_EQ(quorvex::trailer_length(c.grouped), c.blanks) << "grouped length " << c.grouped;
  }
}

}  // namespace

namespace {

// The values stand on both sides of 2^64, where a conversion through a 64-bit integer would wrap.
// The one has to be a dos::Wide before the shift, since shifting a 64-bit integer by 64 is
// undefined.
TEST(Ultoa, WideNumbersAreExact) {
  const dos::Wide two_to_64 = dos::Wide{1} << 64;
  EXPECT_EQ(dos::ultoa(dos::Wide{0}), "0");
  EXPECT_EQ(dos::ultoa(two_to_64 - 1), "18446744073709551615");
  EXPECT_EQ(dos::ultoa(two_to_64), "18446744073709551616");
  EXPECT_EQ(dos::ultoa(3 * (two_to_64 / 2 - 1)), "27670116110564327421");
  // A low part of fewer than nineteen digits keeps its leading zeros.
  const dos::Wide ten_to_19 = 10'000'000'000'000'000'000ull;
  // This is 10^38 + 7, which still fits below 2^128. Its low digits are zeros down to the 7, so
  // dropping them would give a much shorter number.
  EXPECT_EQ(dos::ultoa(ten_to_19 * ten_to_19 + 7), "100000000000000000000000000000000000007");
  // All bits set: 2^128 - 1, the largest value and 39 digits long.
  EXPECT_EQ(dos::ultoa(~dos::Wide{0}), "340282366920938463463374607431768211455");
}

}  // namespace
