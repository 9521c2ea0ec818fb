// The console: error lines and screen clearing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support.h"

namespace {

// A console over two temporary files.
struct Captured {
  Captured() : out(std::tmpfile()), err(std::tmpfile()), con(out, err) {}
  ~Captured() {
    std::fclose(out);
    std::fclose(err);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;

  std::FILE* out;
  std::FILE* err;
  dos::Console con;
};

TEST(Console, PerrorWritesTheTextAndTheHostsMessageToStandardError) {
  struct Row {
    const char* text;
    int error;
    const char* line;
  };
  const std::vector<Row> rows = {
      {"chdir()", ENOENT, "chdir(): No such file or directory\n"},
      {"chdir()", ENOTDIR, "chdir(): Not a directory\n"},
      {"chdir()", 99999, "chdir(): Unknown error\n"},
      {"chdir()", -1, "chdir(): Unknown error\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    Captured c;
    c.con.perror(row.text, row.error);
    EXPECT_EQ(qtest::contents(c.err), row.line);
    EXPECT_EQ(qtest::contents(c.out), "");
  }
}

TEST(Console, PerrorTellsTheErrorOfAFailedDirectoryChange) {
  qtest::Temp_tree tree;
  dos::System sys(dos::parse_drive_table("C=" + tree.path()));
  ASSERT_NE(sys.chdir("C:\\MISSING"), 0);
  Captured c;
  c.con.perror("chdir()", sys.error());
  EXPECT_EQ(qtest::contents(c.err), "chdir(): No such file or directory\n");
}

TEST(Console, ClrscrWritesNothingWhenNotATerminal) {
  Captured c;
  c.con.clrscr();
  c.con.eprintf("after");
  EXPECT_EQ(qtest::contents(c.err), "after");
  EXPECT_EQ(qtest::contents(c.out), "");
}

}  // namespace
