// Screen clearing when standard error is a terminal: once before the usage
// stop, twice before the banner, none for a terminal of no known type.
// The drive table's warnings follow the clearing.  The run's standard
// error is a pseudo-terminal in raw mode, so that what reaches it is what
// was written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/drive_table.h"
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

// Sets an environment variable, or unsets it, for one object's lifetime.
class Scoped_env {
 public:
  Scoped_env(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Scoped_env() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  Scoped_env(const Scoped_env&) = delete;
  Scoped_env& operator=(const Scoped_env&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Screen, IsClearedOnTerminalsOfAKnownTypeWithTheDriveWarningsAfterIt) {
  const std::string clear = "\x1b[H\x1b[2J";
  const std::string usage = "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n";
  const std::string warning = "QUORVEX_DRIVES: ignoring malformed entry \"junk\"\n";
  // On a terminal the stop's hints come before its code line.
  const auto no_drive_hinted = [](const std::string& root) {
    return qtest::banner() + "Error changing to drive E:\nquorvex: there is no drive E:\n" +
           "quorvex: drives (QUORVEX_DRIVES): C: is " + root + "\nError Code 1\n";
  };
  const std::vector<std::string> one = {"quorvex"};
  const std::vector<std::string> two = {"quorvex", "C:\\LIST.TXT"};
  const std::vector<std::string> three = {"quorvex", "E:\\LIST.TXT", "D:\\FILES"};
  struct Row {
    std::optional<std::string> term;
    std::string junk;  // appended to the drive table
    std::vector<std::string> args;
    std::string out;
    std::string terminal;  // what precedes the drive stop and its hints, if any
    bool stops = false;
  };
  const std::vector<Row> rows = {
      {"xterm", "", one, usage, clear},
      {"xterm", "", two, usage, clear},
      {"xterm", "", three, "", clear + clear, true},
      {"xterm", ";junk", one, usage, clear + warning},
      {"xterm", ";junk", three, "", clear + clear + warning, true},
      {std::nullopt, ";junk", three, "", warning, true},
      {"", "", three, "", "", true},
      {"dumb", "", one, usage, ""},
      {"dumb", ";junk", three, "", warning, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.term.value_or("unset") + row.junk + " " + std::to_string(row.args.size()));
    Terminal terminal;
    if (terminal.stream() == nullptr) GTEST_SKIP() << "no pseudo-terminal here";
    qtest::Temp_tree tree;
    Scoped_env term("TERM", row.term);
    Scoped_env drives("QUORVEX_DRIVES", "C=" + tree.path() + row.junk);
    std::FILE* out = std::tmpfile();
    dos::Console con(out, terminal.stream());
    dos::System sys(dos::drive_table_from_environment(con));
    quorvex::run_quorvex(sys, con, row.args);
    con.flush();
    EXPECT_EQ(terminal.written(), row.terminal + (row.stops ? no_drive_hinted(tree.path()) : ""));
    EXPECT_EQ(qtest::contents(out), row.out);
    std::fclose(out);
  }
}

}  // namespace
