// Room behind the markers: a run writes nothing into a list until both
// number fields are known to fit, that is until the bytes from just behind
// each marker's colon to the last byte its field takes hold no CR, LF or
// Ctrl-Z, and neither field reaches into the other.  A list without room
// is refused as one that is not set up, byte for byte unchanged; bytes
// past the end of the file are room.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/e2e_support.h"

namespace {

using e2e::List_run;

const std::string entry = "A.TXT       the one file";
const std::string bytes_marker = "Total Bytes in this Directory:";
const std::string files_marker = "Total Files in this Directory:";
// What each field takes behind its colon: the 2 kept bytes, the grouped
// number (1,234 bytes and 1 file) and 15 blanks.
const std::size_t bytes_room = 2 + 5 + 15;
const std::size_t files_room = 2 + 1 + 15;
const std::string bytes_done = bytes_marker + "  1,234" + std::string(15, ' ');
const std::string files_done = files_marker + "  1" + std::string(15, ' ');

std::string blanks(std::size_t n) { return std::string(n, ' '); }

std::string lines3(const std::string& a, const std::string& b, const std::string& c, const std::string& eol) {
  return a + eol + b + eol + c + eol;
}

struct Room_case {
  std::string name;
  std::string list;
  std::optional<std::string> after_run;  // nothing: refused unchanged
};

void PrintTo(const Room_case& c, std::ostream* os) { *os << c.name; }

class Room : public testing::TestWithParam<Room_case> {};

TEST_P(Room, IsCheckedBeforeTheFirstByteIsWritten) {
  const Room_case& c = GetParam();
  List_run run(c.list);
  run.sized("A.TXT", 1234);

  qtest::Result r = run.run();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  if (c.after_run) {
    EXPECT_EQ(r.err, e2e::completed());
    EXPECT_EQ(run.list(), *c.after_run);
    EXPECT_FALSE(run.temp_left());
  } else {
    EXPECT_EQ(r.err, qtest::banner() + "Validating file " + e2e::list_arg + " . . .Validation Successful!\nWorking...\a\n" +
                         "Please run KALDERN on file " + e2e::list_arg + " first.\nError Code 4\n");
    EXPECT_EQ(run.list(), c.list);
    EXPECT_TRUE(run.temp_left());
  }
}

Room_case refused(const std::string& name, const std::string& list) { return {name, list, std::nullopt}; }

INSTANTIATE_TEST_SUITE_P(
    EachLayout, Room,
    testing::Values(
        refused("BytesLineEndsAtTheColon", lines3(entry, bytes_marker, files_marker + blanks(files_room), "\r\n")),
        refused("BytesLineEndsAtTheColonLf", lines3(entry, bytes_marker, files_marker + blanks(files_room), "\n")),
        refused("BytesLineEndsOneAfterTheColon",
                lines3(entry, bytes_marker + " ", files_marker + blanks(files_room), "\r\n")),
        refused("FilesLineEndsAtTheColon", lines3(entry, bytes_marker + blanks(bytes_room), files_marker, "\r\n")),
        refused("BytesLineOneBlankShort",
                lines3(entry, bytes_marker + blanks(bytes_room - 1), files_marker + blanks(files_room), "\r\n")),
        refused("BytesLineOneBlankShortLf",
                lines3(entry, bytes_marker + blanks(bytes_room - 1), files_marker + blanks(files_room), "\n")),
        refused("FilesLineOneBlankShort",
                lines3(entry, bytes_marker + blanks(bytes_room), files_marker + blanks(files_room - 1), "\r\n")),
        refused("CtrlZInTheBytesField",
                lines3(entry, bytes_marker + blanks(10) + "\x1a" + blanks(20), files_marker + blanks(files_room), "\r\n")),
        // The bytes field would run over the files marker that follows it
        // on the same line.
        refused("FilesMarkerInsideTheBytesField",
                lines3(entry, bytes_marker + files_marker + blanks(40), blanks(40), "\r\n")),
        Room_case{"ExactlyEnoughBlanks",
                  lines3(entry, bytes_marker + blanks(bytes_room), files_marker + blanks(files_room), "\r\n"),
                  lines3(entry, bytes_done, files_done, "\r\n")},
        Room_case{"ExactlyEnoughBlanksLf",
                  lines3(entry, bytes_marker + blanks(bytes_room), files_marker + blanks(files_room), "\n"),
                  lines3(entry, bytes_done, files_done, "\n")},
        // Bytes past the end of the file are room: the list grows.
        Room_case{"FilesMarkerIsTheLastText",
                  entry + "\r\n" + bytes_marker + blanks(bytes_room) + "\r\n" + files_marker,
                  entry + "\r\n" + bytes_done + "\r\n" + files_done},
        Room_case{"BytesMarkerIsTheLastText",
                  entry + "\r\n" + files_marker + blanks(files_room) + "\r\n" + bytes_marker + " ",
                  entry + "\r\n" + files_done + "\r\n" + bytes_done}),
    [](const auto& info) { return info.param.name; });

}  // namespace
