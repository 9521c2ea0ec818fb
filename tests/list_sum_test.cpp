// The bytes total read back from the size list in "TEMP.TMP".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "list/sum.h"
#include "job/stop.h"
#include "tests/support.h"

namespace {

// A run whose "TEMP.TMP" is C:\TEMP.TMP, with its console in temporary
// files.
struct Summing {
  qtest::Temp_tree tree;
  dos::System sys{dos::parse_drive_table("C=" + tree.path())};
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  dos::Console con{out, err};
  quorvex::Job job{.sys = sys,
                   .con = con,
                   .list_arg = "C:\\LIST.TXT",
                   .list_path = "C:\\LIST.TXT",
                   .list_name = "LIST.TXT",
                   .olddrive = 3,
                   .files_arg = "C:\\"};

  ~Summing() {
    std::fclose(out);
    std::fclose(err);
  }
  // Writes the size list as the run's own "TEMP.TMP".
  void size_list(const std::string& bytes) {
    tree.write("TEMP.TMP", bytes);
    sys.hold_dir_of("C:\\TEMP.TMP");
    job.temp_id = sys.state_of("C:\\TEMP.TMP")->id;
  }
  std::string err_text() { return qtest::contents(err); }
};

struct Sum_case {
  std::string name;
  std::string size_list;  // as on disk
  std::uint64_t kount;
};

void PrintTo(const Sum_case& c, std::ostream* os) { *os << c.name; }

class Sum_sizes : public testing::TestWithParam<Sum_case> {};

TEST_P(Sum_sizes, AddsTheValueOfEveryLine) {
  Summing s;
  s.size_list(GetParam().size_list);

  EXPECT_EQ(quorvex::sum_sizes(s.job), GetParam().kount);
  EXPECT_EQ(s.err_text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Size_lists, Sum_sizes,
    testing::Values(Sum_case{"Empty", "", 0}, Sum_case{"OneLine", "    4096\r\n", 4096},
                    Sum_case{"SeveralLines", "       1\r\n      22\r\n     333\r\n       0\r\n", 356},
                    Sum_case{"LfLines", "      10\n      20\n", 30},
                    Sum_case{"LastLineWithoutLineEnd", "    4096\r\n       4", 4100},
                    Sum_case{"EightDigits", "99999999\r\n       1\r\n", 100000000},
                    Sum_case{"NineDigits", "123456789\r\n", 123456789},
                    Sum_case{"PastThirtyTwoBits", "4294967295\r\n       1\r\n", 4294967296},
                    Sum_case{"ElevenDigits", "10000000000\r\n99999999999\r\n", 109999999999},
                    // Read as text: a lone CR is no line end, a Ctrl-Z ends
                    // the text, and lines cross the blocks of the reads.
                    Sum_case{"LoneCr", "      12\r34\r\n       1\r\n", 1235},
                    Sum_case{"CtrlZEndsTheText", "       5\r\n       7\x1a       9\r\n", 12},
                    Sum_case{"CtrlZAfterALineEnd", "       5\r\n\x1a       9\r\n", 5},
                    Sum_case{"AcrossBlocks", std::string(65535, ' ') + "1\r\n" + std::string(65534, ' ') + "2\r\n3", 6}),
    [](const auto& info) { return info.param.name; });

TEST(Sum_sizes, MissingTemporaryFileStopsWithCodeFive) {
  Summing s;

  try {
    quorvex::sum_sizes(s.job);
    ADD_FAILURE() << "no stop";
  } catch (const quorvex::Stopped& stopped) {
    EXPECT_EQ(stopped.code, 5);
  }
  EXPECT_EQ(s.err_text(), "Error Code 5\n");
}

}  // namespace
