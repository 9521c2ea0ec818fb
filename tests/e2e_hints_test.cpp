// Hint lines: with --verbose, or on a terminal, every stop and the
// no-files warning explain themselves in lines beginning "quorvex: "
// right before the "Error Code" line.  Without them, through a pipe, the
// bytes are the plain ones, and --quiet shows none even with --verbose.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace fs = std::filesystem;

namespace {

using e2e::List_run;
using e2e::old_value;

const std::string set_up = e2e::summary(old_value, old_value);
const std::string entry = "A.TXT       the one file\r\n";

// A host path as the program under test writes it: the Windows program
// sees the tree's directories on drive Z:, and writes backslashes.
std::string host(std::string path) {
  if (!qtest::windows_binary()) return path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

struct Hint_case {
  std::string name;
  std::string list;                                    // the list's text
  std::vector<std::string> args;                       // the two paths
  std::function<void(const List_run&)> prepare;        // files and the like, may be empty
  std::function<std::string(const List_run&)> drives;  // the drive table, run.drives() when empty
  // The hint lines, without "quorvex: ", for the run's tree.
  std::function<std::vector<std::string>(const List_run&)> hints;
  bool linux_only = false;  // the default drive table differs on Windows
};

void PrintTo(const Hint_case& c, std::ostream* os) { *os << c.name; }

std::string drives_line(const List_run& run) {
  return "drives (QUORVEX_DRIVES): C: is " + host(run.tree().at("c")) + ", D: is " + host(run.tree().at("d"));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The hint lines of standard error, and the rest of it as it stands.
struct Split_err {
  std::vector<std::string> hints;
  std::string rest;
  bool hints_last = true;  // nothing but the "Error Code" line follows them
};

Split_err split_hints(const std::string& err) {
  Split_err s;
  std::vector<std::string> all = lines_of(err);
  std::size_t first = all.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!all[i].starts_with("quorvex: ")) {
      s.rest += all[i] + "\n";
      continue;
    }
    first = std::min(first, i);
    s.hints.push_back(all[i].substr(9));
  }
  if (!s.hints.empty()) {
    s.hints_last = first + s.hints.size() + 1 == all.size() && all.back().starts_with("Error Code ");
  }
  return s;
}

class Hints : public testing::TestWithParam<Hint_case> {
 protected:
  qtest::Result run_with(const List_run& run, std::vector<std::string> options) const {
    const Hint_case& c = GetParam();
    for (const std::string& arg : c.args) options.push_back(arg);
    return qtest::run_binary(c.drives ? c.drives(run) : run.drives(), options);
  }
};

TEST_P(Hints, ComeWithVerboseBeforeTheCodeAndOnlyThen) {
  const Hint_case& c = GetParam();
  if (c.linux_only) QUORVEX_SKIP_FOR_WINDOWS_BINARY("the default drive table is the host's own drives");
  List_run run(c.list);
  if (c.prepare) c.prepare(run);

  const qtest::Result plain = run_with(run, {});
  const qtest::Result verbose = run_with(run, {"--verbose"});
  const qtest::Result short_form = run_with(run, {"-v"});
  const qtest::Result quiet = run_with(run, {"--quiet", "--verbose"});
  const qtest::Result quiet_plain = run_with(run, {"--quiet"});

  EXPECT_EQ(plain.err.find('\0'), std::string::npos);
  EXPECT_TRUE(split_hints(plain.err).hints.empty()) << plain.err;
  const Split_err split = split_hints(verbose.err);
  EXPECT_EQ(split.hints, c.hints(run)) << verbose.err;
  EXPECT_TRUE(split.hints_last) << verbose.err;
  EXPECT_EQ(split.rest, plain.err);
  EXPECT_EQ(verbose.out, plain.out);
  EXPECT_EQ(short_form.err, verbose.err);
  EXPECT_EQ(quiet.err, quiet_plain.err);
  EXPECT_TRUE(split_hints(quiet.err).hints.empty()) << quiet.err;
}

const std::string list_arg = e2e::list_arg;
const std::string files_arg = "D:\\FILES";

std::vector<Hint_case> hint_cases() {
  return {
      {"WrongDriveLetter", set_up, {"E:\\LISTS\\LIST.TXT", files_arg}, {}, {},
       [](const List_run& run) { return std::vector<std::string>{"there is no drive E:", drives_line(run)}; }},
      // The Windows program stops at the drive; on Linux it is a host path,
      // relative to the test's working directory, where it is not.
      {"NoDriveLetter", set_up, {"LISTS\\LIST.TXT", files_arg}, {}, {},
       [](const List_run& run) {
         if (!qtest::windows_binary()) {
           return std::vector<std::string>{"tried " + fs::current_path().string() + "/LISTS: No such file or directory"};
         }
         return std::vector<std::string>{"'LISTS\\LIST.TXT' has no drive letter: a path starts with one, as in C:\\...",
                                         drives_line(run)};
       }},
      {"EmptyPath", set_up, {"", files_arg}, {}, {},
       [](const List_run& run) {
         const std::string letter = qtest::windows_binary()
                                        ? "'' has no drive letter: a path starts with one, as in C:\\..."
                                        : "an empty path names nothing: give a host path, or one with a drive letter as in C:\\...";
         return std::vector<std::string>{letter, drives_line(run)};
       }},
      {"DriveLeftOut", set_up, {list_arg, "F:\\FILES"}, {},
       [](const List_run& run) { return run.drives() + ";F=" + run.tree().at("gone"); },
       [](const List_run& run) {
         return std::vector<std::string>{"there is no drive F:", drives_line(run),
                                         "drive F: left out: its directory " + host(run.tree().at("gone")) +
                                             " does not exist"};
       }},
      {"DefaultDriveTable", set_up, {"E:\\LISTS\\LIST.TXT", files_arg}, {},
       [](const List_run&) { return std::string(); },
       [](const List_run&) {
         return std::vector<std::string>{"there is no drive E:",
                                         "drives (the default, as QUORVEX_DRIVES is not set): C: is /"};
       },
       true},
      {"FilesDirectoryMissing", set_up, {list_arg, "D:\\NOPE"}, {}, {},
       [](const List_run& run) {
         return std::vector<std::string>{"tried " + host(run.tree().at("d") + "/NOPE") +
                                         ": No such file or directory"};
       }},
      {"BackslashesEaten", set_up, {"C:LISTSLIST.TXT", files_arg}, {}, {},
       [](const List_run& run) {
         return std::vector<std::string>{
             "'C:LISTSLIST.TXT' holds no '\\': if it was typed with backslashes, the shell took them; quote the "
             "path, as in 'C:\\LISTS\\FILES.LST'",
             "tried " + host(run.tree().at("c") + "/LISTSLIST.TXT") + ": No such file or directory"};
       }},
      {"TempNotOurs", set_up, {list_arg, files_arg},
       [](const List_run& run) {
         // A TEMP.TMP with a second link is nobody's to empty.
         run.tree().write("c/LISTS/TEMP.TMP", "kept");
         ASSERT_EQ(::link(run.tree().at("c/LISTS/TEMP.TMP").c_str(), run.tree().at("c/LISTS/KEPT").c_str()), 0);
       },
       {},
       [](const List_run& run) {
         return std::vector<std::string>{
             "the TEMP.TMP there is not one a run may take over (another user's, a link or no plain file): its "
             "owner may delete it",
             "tried " + host(run.tree().at("c") + "/LISTS/TEMP.TMP") + ": File exists"};
       }},
      {"NoMarker", entry, {list_arg, files_arg}, {}, {},
       [](const List_run&) {
         return std::vector<std::string>{"the list has no line 'Total Bytes in this Directory:'",
                                         "'quorvex --init' sets the list up"};
       }},
      {"NoFilesMarker", entry + "Total Bytes in this Directory:  " + old_value + "\r\n", {list_arg, files_arg},
       [](const List_run& run) { run.sized("A.TXT", 1234); }, {},
       [](const List_run&) {
         return std::vector<std::string>{"the list has no line 'Total Files in this Directory:'",
                                         "'quorvex --init' sets the list up"};
       }},
      {"NoRoom", entry + "Total Bytes in this Directory:  12\r\nTotal Files in this Directory:  " + old_value + "\r\n",
       {list_arg, files_arg}, [](const List_run& run) { run.sized("A.TXT", 1234); }, {},
       [](const List_run&) {
         return std::vector<std::string>{
             "the line 'Total Bytes in this Directory:' has room for 4 characters behind its colon and needs 22",
             "'quorvex --init' sets the list up"};
       }},
      {"Utf16List", std::string("\xff\xfeT\0o\0t\0a\0l\0", 12), {list_arg, files_arg}, {}, {},
       [](const List_run&) {
         return std::vector<std::string>{
             "the list is UTF-16 text, which quorvex can neither update nor set up: save it as 8-bit or UTF-8 text"};
       }},
      {"NoFilesFound", entry + "B.TXT\r\n" + set_up, {list_arg, files_arg}, {}, {},
       [](const List_run& run) {
         return std::vector<std::string>{"searched " + host(run.tree().at("d") + "/FILES"),
                                         "entries in the list: 2, found there: none; --missing lists them"};
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(EachStop, Hints, testing::ValuesIn(hint_cases()),
                         [](const auto& info) { return info.param.name; });

// What a run on a pseudo-terminal shows on it, both streams together,
// with the terminal's CR LF line ends as LF; the run's environment is the
// launch's, with TERM unset unless term names one.
std::string run_on_terminal(const std::string& drives, const std::vector<std::string>& args,
                            const qtest::Launch& launch = {}, const std::string& term = {}) {
  std::vector<std::string> env;
  for (std::string& entry : qtest::environment_for(drives, launch)) {
    if (entry.rfind("TERM=", 0) != 0) env.push_back(std::move(entry));
  }
  if (!term.empty()) env.push_back("TERM=" + term);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
  const std::string slave_name = ::ptsname(master);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int slave = ::open(slave_name.c_str(), O_RDWR);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    std::vector<char*> argv;
    std::string binary = qtest::tested().binary;
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  std::string shown;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      shown.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the run has closed the terminal
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!(shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n')) out += shown[i];
  }
  return out;
}

TEST(HintsOnATerminal, ComeWithoutVerboseAndNotWithQuiet) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("the test's pseudo-terminal is a Linux one");
  List_run run(set_up);
  const std::vector<std::string> args = {list_arg, "D:\\NOPE"};
  const std::string tried = "quorvex: tried " + run.tree().at("d") + "/NOPE: No such file or directory\n";

  const std::string shown = run_on_terminal(run.drives(), args);
  std::vector<std::string> quiet_args = {"--quiet"};
  quiet_args.insert(quiet_args.end(), args.begin(), args.end());
  const std::string quiet = run_on_terminal(run.drives(), quiet_args);

  EXPECT_NE(shown.find("chdir(): No such file or directory\n" + tried + "Error Code 2\n"), std::string::npos) << shown;
  EXPECT_EQ(quiet, "chdir(): No such file or directory\nError Code 2\n");
}

// A slowed scan on a terminal that can redraw: after a second the
// progress line shows behind "Working", and it is erased before the next
// dot, so that the text that stays is the run's usual one.  Through a
// pipe the same slowed run writes today's bytes.
TEST(ProgressOnATerminal, AppearsAfterASecondAndGoesBeforeTheNextDot) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("the test's pseudo-terminal is a Linux one");
  constexpr int count = 1500;  // a millisecond a lookup: 1.5 s
  std::string list;
  for (int i = 0; i < count; ++i) list += "F" + std::to_string(i) + ".TXT\r\n";
  List_run run(list + set_up, e2e::Drives::two, e2e::Threads{"1", "OneThread"});
  for (int i = 0; i < count; ++i) run.file("F" + std::to_string(i) + ".TXT", "");
  qtest::Launch launch;
  launch.threads = "1";
  launch.faults = "fstatat@d/FILES/:1:slow";

  const std::string shown = run_on_terminal(run.drives(), {list_arg, files_arg}, launch, "xterm");
  const qtest::Result piped = qtest::run_binary(run.drives(), {list_arg, files_arg}, launch);

  const std::string line_start = "\x1b" "7 ";
  const std::size_t first = shown.find(line_start);
  ASSERT_NE(first, std::string::npos) << shown;
  // The two summary lines are entries too.
  EXPECT_NE(shown.find(" of " + std::to_string(count + 2) + " entries, ", first), std::string::npos) << shown;
  // Each drawing clears the rest of its line and goes back behind "Working".
  std::string left;
  for (std::size_t at = 0; at < shown.size();) {
    if (shown.compare(at, line_start.size(), line_start) == 0) {
      const std::size_t end = shown.find("\x1b[K\x1b" "8", at);
      ASSERT_NE(end, std::string::npos) << shown;
      at = end + 5;
    } else if (shown.compare(at, 3, "\x1b[K") == 0) {
      at += 3;
    } else {
      left += shown[at++];
    }
  }
  const std::string clear = "\x1b[H\x1b[2J";
  EXPECT_EQ(left, clear + clear + e2e::completed()) << shown;
  EXPECT_EQ(shown.rfind("\x1b[K"), shown.find("\x1b[K....Complete !") ) << shown;
  EXPECT_EQ(piped.err, e2e::completed());
}

// A name from the list that reaches a terminal cannot drive it: the stop
// line and the hint show its control characters escaped.  Through a pipe
// the stop line keeps the name's bytes, as scripts have always captured
// it, and the hint, a line of this program's own, escapes them there too.
TEST(NamesOnATerminal, CannotDriveIt) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const std::string name = "\x1b[2J\x07X.TXT";  // 12 characters at most make an entry
  const std::string escaped = "\\033[2J\\007X.TXT";
  List_run run(name + "\r\n" + set_up);
  run.file(name, "1");
  qtest::Launch launch;
  launch.faults = "fstatat@FILES/" + name + ":1:EACCES";
  const std::vector<std::string> args = {e2e::list_arg, run.files_arg()};
  const std::string tried = "quorvex: tried " + run.tree().at("d") + "/FILES/" + escaped + ": Permission denied\n";

  const std::string shown = run_on_terminal(run.drives(), args, launch);
  std::vector<std::string> verbose_args = {"--verbose"};
  verbose_args.insert(verbose_args.end(), args.begin(), args.end());
  const qtest::Result piped = qtest::run_binary(run.drives(), verbose_args, launch);

  EXPECT_NE(shown.find("WorkingUnable to read file " + escaped + "\n" + tried + "Error Code 3\n"), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find(name), std::string::npos) << shown;
  EXPECT_NE(piped.err.find("WorkingUnable to read file " + name + "\n" + tried + "Error Code 3\n"), std::string::npos)
      << piped.err;
}

}  // namespace
