// Screen clearing when standard error is a terminal: once before the usage
// stop, twice before the banner.  The run's standard error is a
// pseudo-terminal in raw mode, so that what reaches it is what was written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "run/run.h"
#include "tests/support.h"

namespace {

class Terminal {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    termios raw{};
    if (::tcgetattr(slave, &raw) == 0) {
      ::cfmakeraw(&raw);
      ::tcsetattr(slave, TCSANOW, &raw);
    }
    slave_ = ::fdopen(slave, "w");
  }
  ~Terminal() {
    if (slave_ != nullptr) std::fclose(slave_);
    if (master_ >= 0) ::close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  std::FILE* stream() const { return slave_; }

  // Everything written to the terminal so far.
  std::string written() const {
    std::string got;
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 100) > 0) {
      char buf[4096];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  std::FILE* slave_ = nullptr;
};

TEST(Screen, IsClearedOnceBeforeTheUsageAndTwiceBeforeTheBanner) {
  const std::string clear = "\x1b[H\x1b[2J";
  struct Row {
    std::vector<std::string> args;
    std::string out;
    std::string terminal;
  };
  const std::vector<Row> rows = {
      {{"quorvex"}, "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n", clear},
      {{"quorvex", "C:\\LIST.TXT"}, "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n", clear},
      {{"quorvex", "E:\\LIST.TXT", "D:\\FILES"}, "",
       clear + clear + qtest::banner() + "Error changing to drive E:\nError Code 1\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.size());
    Terminal terminal;
    if (terminal.stream() == nullptr) GTEST_SKIP() << "no pseudo-terminal here";
    qtest::Temp_tree tree;
    dos::System sys(dos::parse_drive_table("C=" + tree.path()));
    std::FILE* out = std::tmpfile();
    dos::Console con(out, terminal.stream());
    quorvex::run_quorvex(sys, con, row.args);
    con.flush();
    EXPECT_EQ(terminal.written(), row.terminal);
    EXPECT_EQ(qtest::contents(out), row.out);
    std::fclose(out);
  }
}

}  // namespace
