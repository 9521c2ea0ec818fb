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
  // The member order matters here: `out` and `err` are declared before `con`, so both streams are
  // open by the time the console is built over them.
  Captured() : out(std::tmpfile()), err(std::tmpfile()), con(out, err) {}
  ~Captured() {
    std::fclose(out);
    std::fclose(err);
  }
  // A copy would hold the same two streams, and its destructor would close them a second time.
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
  // Two real errno values, then two numbers that name no error, one too large and one negative.
  // Those must give the bare text "Unknown error", without the number that some C libraries
  // append.
  const std::vector<Row> rows = {
      {"chdir()", ENOENT, "chdir(): No such file or directory\n"},
      {"chdir()", ENOTDIR, "chdir(): Not a directory\n"},
      {"chdir()", 99999, "chdir(): Unknown error\n"},
      {"chdir()", -1, "chdir(): Unknown error\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    // Fresh streams for each row, so what is read back comes from this row's one call.
    Captured c;
    c.con.perror(row.text, row.error);
    EXPECT_EQ(qtest::contents(c.err), row.line);
    EXPECT_EQ(qtest::contents(c.out), "");
  }
}

TEST(Console, PerrorTellsTheErrorOfAFailedDirectoryChange) {
  qtest::Temp_tree tree;
  dos::System sys(dos::parse_drive_table("C=" + tree.path()));
  // The tree is empty, so the change of directory fails on the host with ENOENT. `sys.error()`
  // then hands that number to `perror`.
  ASSERT_NE(sys.chdir("C:\\MISSING"), 0);
  Captured c;
  c.con.perror("chdir()", sys.error());
  EXPECT_EQ(qtest::contents(c.err), "chdir(): No such file or directory\n");
}

// Every hint is kept, in order, whether the console shows hints or not:
// a document on standard output carries them either way.
TEST(Console, KeepsEveryHintGivenShownOrNot) {
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    Captured c;
    c.con.set_mode({.quiet = false, .document = true, .verbose = verbose});
    c.con.hint("tried /x: No such file or directory");
    c.con.hint("drives (QUORVEX_DRIVES): C: is /x");
    // The kept hints are the bare texts. The "quorvex: " prefix and the line end belong only to
    // what a verbose console shows.
    EXPECT_EQ(c.con.hints_given(),
              (std::vector<std::string>{"tried /x: No such file or directory", "drives (QUORVEX_DRIVES): C: is /x"}));
    EXPECT_EQ(qtest::contents(c.err), verbose ? "quorvex: tried /x: No such file or directory\n"
                                                "quorvex: drives (QUORVEX_DRIVES): C: is /x\n"
                                              : "");
  }
}

TEST(Console, NoticesWaitForTheNextOutputOnEitherStreamAndAreShownOnce) {
  struct Row {
    const char* what;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*output)(dos::Console&);
    std::string out;  // what one output writes to each stream
    std::string err;
  };
  // The `flush` row writes no text of its own, yet it must still release the waiting notices.
  const std::vector<Row> rows = {
      {"eprintf", [](dos::Console& con) { con.eprintf("%s", "line\n"); }, "", "line\n"},
      {"err", [](dos::Console& con) { con.err("line\n"); }, "", "line\n"},
      {"out", [](dos::Console& con) { con.out("line\n"); }, "line\n", ""},
      {"perror", [](dos::Console& con) { con.perror("chdir()", ENOENT); }, "", "chdir(): No such file or directory\n"},
      {"flush", [](dos::Console& con) { con.flush(); }, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Captured c;
    c.con.notice("first\n");
    c.con.notice("second\n");
    // Clearing the screen does not count as output: the notices are still held back after it.
    c.con.clrscr();
    EXPECT_EQ(qtest::contents(c.err), "");
    // Called twice, so that a notice shown again by the second output would be caught. The `err`
    // row, for example, must give "first", "second", "line", "line".
    row.output(c.con);
    row.output(c.con);
    c.con.flush();
    EXPECT_EQ(qtest::contents(c.err), "first\nsecond\n" + row.err + row.err);
    // In the `out` row the text goes to standard output while the notices it releases go to
    // standard error.
    EXPECT_EQ(qtest::contents(c.out), row.out + row.out);
  }
}

// /dev/full takes no byte: every write to it fails with ENOSPC.
TEST(Console, FlushTellsWhatWasLostAndTheErrorOfStandardOutput) {
  struct Row {
    const char* what;
    bool out_full;
    bool err_full;
    bool flushed;
    // Concerns standard output alone: with only standard error lost, `flush` returns false but
    // this stays 0.
    int out_error;
  };
  const std::vector<Row> rows = {
      {"nothing lost", false, false, true, 0},
      {"standard output lost", true, false, false, ENOSPC},
      {"standard error lost", false, true, false, 0},
      {"both lost", true, true, false, ENOSPC},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    Captured c;
    // A second console, over the full device in place of whichever streams the row loses. The
    // temporary file it replaces must stay empty.
    dos::Console con(row.out_full ? full : c.out, row.err_full ? full : c.err);
    con.out("out\n");
    con.err("err\n");
    // A buffered write can appear to succeed and fail only when the buffer is written out, so the
    // result is asked for after the flush.
    EXPECT_EQ(con.flush(), row.flushed);
    EXPECT_EQ(con.out_error(), row.out_error);
    // Later output is still tried, and what was lost stays told.
    con.out("more\n");
    // In the row that loses only standard error, nothing new was written there, so a false result
    // here shows that the earlier loss is remembered.
    EXPECT_EQ(con.flush(), row.flushed);
    EXPECT_EQ(con.out_error(), row.out_error);
    EXPECT_EQ(qtest::contents(c.out), row.out_full ? "" : "out\nmore\n");
    EXPECT_EQ(qtest::contents(c.err), row.err_full ? "" : "err\n");
    std::fclose(full);
  }
}

TEST(Console, ClrscrWritesNothingWhenNotATerminal) {
  Captured c;
  // A temporary file is no terminal, so "after" must be all that standard error holds.
  c.con.clrscr();
  c.con.eprintf("after");
  EXPECT_EQ(qtest::contents(c.err), "after");
  EXPECT_EQ(qtest::contents(c.out), "");
}


// The modes: a quiet console drops progress text only, and one whose
// standard output holds a document sends a stop's standard output lines
// to standard error.
TEST(Console, ModesRouteProgressAndStopLines) {
  struct Row {
    const char* what;
    dos::Console::Mode mode;
    std::string out;
    std::string err;
  };
  // The braces give `quiet`, then `document`. In the `document` row all three texts share standard
  // error and keep the order of the calls.
  const std::vector<Row> rows = {
      {"plain", {}, "usage\n", "progress 1\nerror\n"},
      {"quiet", {true, false}, "usage\n", "error\n"},
      {"document", {false, true}, "", "progress 1\nusage\nerror\n"},
      {"both", {true, true}, "", "usage\nerror\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Captured c;
    c.con.set_mode(row.mode);
    // Two calls make up one line, "progress" and then " 1", so a quiet console has to drop both
    // the plain and the formatted form.
    c.con.progress("progress");
    c.con.progressf(" %d\n", 1);
    c.con.stop_out("usage\n");
    c.con.err("error\n");
    c.con.flush();
    EXPECT_EQ(qtest::contents(c.out), row.out);
    EXPECT_EQ(qtest::contents(c.err), row.err);
  }
}

}  // namespace
