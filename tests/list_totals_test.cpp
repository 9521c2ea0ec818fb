// A number copied from its number line into the list with thousands
// commas, and the blanks that follow it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "list/totals.h"
#include "tests/support.h"

namespace {

struct Grouping_case {
  std::string digits;
  std::string grouped;
};

void PrintTo(const Grouping_case& c, std::ostream* os) { *os << c.digits; }

class Put_grouped : public testing::TestWithParam<Grouping_case> {};

TEST_P(Put_grouped, PutsACommaBeforeEveryGroupOfThreeFromTheRight) {
  const Grouping_case& c = GetParam();
  qtest::Temp_tree tree;
  tree.write("TEMP.TMP", c.digits + "\r\n");
  tree.write("LIST.TXT", "");
  dos::System sys(dos::parse_drive_table("C=" + tree.path()));
  std::unique_ptr<dos::Stream> temp = sys.fopen("C:\\TEMP.TMP", "r");
  std::unique_ptr<dos::Stream> fp = sys.fopen("C:\\LIST.TXT", "r+");
  ASSERT_TRUE(temp && fp);

  EXPECT_EQ(quorvex::put_grouped(*temp, *fp, static_cast<int>(c.digits.size())), static_cast<int>(c.grouped.size()));
  ASSERT_EQ(fp->close(), 0);
  EXPECT_EQ(tree.read("LIST.TXT"), c.grouped);
}

INSTANTIATE_TEST_SUITE_P(Numbers, Put_grouped,
                         testing::Values(Grouping_case{"0", "0"}, Grouping_case{"7", "7"}, Grouping_case{"42", "42"},
                                         Grouping_case{"999", "999"}, Grouping_case{"1000", "1,000"},
                                         Grouping_case{"12345", "12,345"}, Grouping_case{"123456", "123,456"},
                                         Grouping_case{"1234567", "1,234,567"},
                                         Grouping_case{"4294967295", "4,294,967,295"},
                                         Grouping_case{"10000000000", "10,000,000,000"},
                                         Grouping_case{"18446744073709551615", "18,446,744,073,709,551,615"}),
                         [](const auto& info) { return "Digits" + info.param.digits; });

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
