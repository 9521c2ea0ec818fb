// A marker that ends the list leaves its number field beyond the list's
// end: the run extends the list, and blanks, not NUL bytes, stand in for
// the missing bytes between the colon and the field.  A line end or a
// Ctrl-Z behind the colon is no room: the run refuses the list unchanged.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

const std::string bytes_line = "Total Bytes in this Directory:  " + std::string(28, ' ') + "\r\n";
const std::string files_marker = "Total Files in this Directory:";
const std::string head = "ONE.TXT\r\nKILO.DAT\r\n";
const std::string bytes_after = "Total Bytes in this Directory:  1,025" + std::string(23, ' ') + "\r\n";
const std::string count = "2" + std::string(15, ' ');
const std::string validated = qtest::banner() + "Validating file C:\\LIST.TXT . . .Validation Successful!\n";

struct Ending {
  const char* what;
  std::string behind_marker;              // what the list holds after the files marker
  std::optional<std::string> afterwards;  // the list's bytes after the files marker once run; nothing: refused
};

const std::vector<Ending> endings = {
    {"nothing", "", "  " + count},
    {"one blank", " ", "  " + count},
    {"a lone line feed", "\n", std::nullopt},
    {"a Ctrl-Z", "\x1a", std::nullopt},
};

TEST(Field_beyond_end, GapBeforeTheFieldIsBlank) {
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.what);
    qtest::Temp_tree tree;
    const std::string list = head + bytes_line + files_marker + e.behind_marker;
    tree.write("c/LIST.TXT", list);
    tree.write("d/ONE.TXT", "1");
    tree.sized("d/KILO.DAT", 1024);
    qtest::Result r = qtest::run_binary("C=" + tree.at("c") + ";D=" + tree.at("d"), {"C:\\LIST.TXT", "D:\\"});
    if (e.afterwards) {
      EXPECT_EQ(r.err, validated + "Working....Complete !\n");
      EXPECT_EQ(tree.read("c/LIST.TXT"), head + bytes_after + files_marker + *e.afterwards);
      EXPECT_FALSE(tree.exists("c/TEMP.TMP"));
    } else {
      EXPECT_EQ(r.err, validated + "Working...\a\nPlease run KALDERN on file C:\\LIST.TXT first.\nError Code 4\n");
      EXPECT_EQ(tree.read("c/LIST.TXT"), list);
    }
  }
}

}  // namespace
