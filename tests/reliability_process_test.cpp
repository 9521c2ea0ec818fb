// The process around a run: standard descriptors closed at the start, a
// console that takes no output, and memory that runs out.  Each case runs
// the built binary under the real condition and checks the list and the
// exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "run/version.h"
#include "tests/e2e_support.h"
#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

const std::string list_text =
    e2e::lines({"Listing", "A.TXT       first", "B.TXT       second"}) + e2e::summary(e2e::old_value, e2e::old_value);
const std::string updated =
    e2e::lines({"Listing", "A.TXT       first", "B.TXT       second"}) + e2e::summary(e2e::after("1,234"), e2e::after("2"));

struct Closed_case {
  const char* name;
  std::vector<int> closed;
};

void PrintTo(const Closed_case& c, std::ostream* os) { *os << c.name; }

class Closed_descriptors : public testing::TestWithParam<Closed_case> {};

// Where descriptor fd of process pid leads, or "" when it is closed.
std::string link_of(pid_t pid, int fd) {
  std::error_code ec;
  std::string target = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec).string();
  return ec ? "" : target;
}

// With descriptor 2 closed, a file opened by the run would take it, and
// the console's text would land in that file: in "TEMP.TMP" it adds to
// the total, in the list it overwrites lines.  The run is held at its
// claim of "TEMP.TMP", which another run holds, where it has opened the
// list and "TEMP.TMP", to see what its standard descriptors lead to.
TEST_P(Closed_descriptors, AreOpenedOnTheNullDeviceAndTheRunCompletes) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("its descriptors are Wine's, and it holds files as handles");
  e2e::List_run run(list_text);
  run.sized("A.TXT", 1000);
  run.sized("B.TXT", 234);
  const std::string temp = run.tree().at("c/LISTS/TEMP.TMP");
  const std::vector<int> closed = GetParam().closed;
  int held = ::open(temp.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  qtest::Launch launch;
  launch.in_child = [closed] {
    for (int fd : closed) ::close(fd);
  };
  qtest::Running bg("C=" + run.tree().at("c") + ";D=" + run.tree().at("d"), {e2e::list_arg, "D:\\FILES"}, launch);
  ASSERT_TRUE(bg.wait_for_lock_wait(temp)) << "the run never reached its claim of TEMP.TMP";
  for (int fd : closed) EXPECT_EQ(link_of(bg.pid(), fd), "/dev/null") << "descriptor " << fd;
  ::close(held);
  qtest::Result r = bg.finish();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run.list(), updated);
  EXPECT_FALSE(run.temp_left());
  // What still reaches the test shows the run as it always is, with the
  // wait it met.
  bool err_open = std::find(closed.begin(), closed.end(), 2) == closed.end();
  const std::string waited = "Waiting for another run in C:\\LISTS\n";
  EXPECT_EQ(r.err, err_open ? qtest::banner() + waited + e2e::completed().substr(qtest::banner().size()) : "");
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Closed, Closed_descriptors,
                         testing::Values(Closed_case{"all_three", {0, 1, 2}}, Closed_case{"standard_error", {2}},
                                         Closed_case{"standard_output_and_error", {1, 2}},
                                         Closed_case{"standard_input", {0}},
                                         Closed_case{"standard_output", {1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a run's standard output or standard error leads: the test's own
// pipe; /dev/full, which takes no byte (ENOSPC); a pipe whose reader has
// already gone, as with "| head -1" after its line (EPIPE); or nowhere,
// the descriptor closed when the run starts, as with ">&-".
enum class Sink { kept, full, gone, closed };

// Console output that is lost never stops the run, whose result is in the
// list all the same; the exit status tells the loss only where it would
// otherwise claim success: 3 with --exit-code, 2 with --check, 3 for
// --help and --version.  Lost standard output is told on standard error.
struct Lost_case {
  const char* name;
  std::vector<std::string> args;  // "L" and "D" stand for the list and the files directory
  Sink out;
  Sink err;
  int status;
  std::string out_text;  // what standard output shows when kept
  std::string err_text;  // what standard error shows when kept
  bool updated;          // whether the list gets its totals
};

void PrintTo(const Lost_case& c, std::ostream* os) { *os << c.name; }

class Lost_console : public testing::TestWithParam<Lost_case> {};

// Points descriptor fd of the run at sink; a run that cannot be set up
// so exits with 125.
void lead(int fd, Sink sink) {
  if (sink == Sink::full) {
    int full = ::open("/dev/full", O_WRONLY);
    if (full < 0 || ::dup2(full, fd) < 0) ::_exit(125);
    ::close(full);
  } else if (sink == Sink::gone) {
    int gone[2];
    if (::pipe(gone) != 0 || ::dup2(gone[1], fd) < 0) ::_exit(125);
    ::close(gone[0]);
    ::close(gone[1]);
  } else if (sink == Sink::closed) {
    ::close(fd);
  }
}

TEST_P(Lost_console, NeverStopsTheRunAndTheStatusDoesNotClaimSuccess) {
  const Lost_case& c = GetParam();
  if ((c.out == Sink::full || c.err == Sink::full) && ::access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full on this system";
  }
  if (c.out == Sink::closed && c.err == Sink::closed) {
    QUORVEX_SKIP_FOR_WINDOWS_BINARY("Wine's own descriptors take the numbers of both closed streams");
  }
  e2e::List_run run(list_text);
  run.sized("A.TXT", 1000);
  run.sized("B.TXT", 234);
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(a == "L" ? e2e::list_arg : a == "D" ? run.files_arg() : a);
  qtest::Launch launch;
  launch.in_child = [out = c.out, err = c.err] {
    lead(1, out);
    lead(2, err);
  };
  qtest::Result r = qtest::run_binary(run.drives(), args, launch);

  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out == Sink::kept ? c.out_text : "");
  EXPECT_EQ(r.err, c.err == Sink::kept ? c.err_text : "");
  EXPECT_EQ(run.list(), c.updated ? updated : list_text);
  EXPECT_FALSE(run.temp_left());
}

const std::string no_space = "quorvex: write error on standard output: No space left on device\n";
const std::string broken_pipe = "quorvex: write error on standard output: Broken pipe\n";
const std::string bad_descriptor = "quorvex: write error on standard output: Bad file descriptor\n";
// The heading word "Listing" is reported like a name.
const std::string missing = "missing Listing\n";
const std::string checked =
    qtest::banner() + "Validating file C:\\LISTS\\LIST.TXT . . .Validation Successful!\nChecking..\n" +
    "Total Bytes in this Directory:  1,234 (list holds: old total, to be overwritten)\n" +
    "Total Files in this Directory:  2 (list holds: old total, to be overwritten)\n";
const std::string usage = "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n";

INSTANTIATE_TEST_SUITE_P(
    Lost, Lost_console,
    testing::Values(
        // Nothing written to standard output, nothing lost.
        Lost_case{"NothingForAFullOutput", {"--exit-code", "L", "D"}, Sink::full, Sink::kept, 0, "", e2e::completed(), true},
        Lost_case{"FindingsToAFullOutput", {"--missing", "L", "D"}, Sink::full, Sink::kept, 0, "", e2e::completed() + no_space, true},
        Lost_case{"FindingsToAFullOutputWithExitCode", {"--exit-code", "--missing", "L", "D"}, Sink::full, Sink::kept, 3, "",
                  e2e::completed() + no_space, true},
        Lost_case{"FindingsToAGoneReaderWithExitCode", {"--exit-code", "--missing", "L", "D"}, Sink::gone, Sink::kept, 3, "",
                  e2e::completed() + broken_pipe, true},
        Lost_case{"FindingsOfACheckToAFullOutput", {"--check", "--missing", "L", "D"}, Sink::full, Sink::kept, 2, "",
                  checked + no_space, false},
        Lost_case{"ConsoleToAFullError", {"L", "D"}, Sink::kept, Sink::full, 0, "", "", true},
        Lost_case{"ConsoleToAFullErrorWithExitCode", {"--exit-code", "L", "D"}, Sink::kept, Sink::full, 3, "", "", true},
        Lost_case{"CheckToAFullError", {"--check", "--missing", "L", "D"}, Sink::kept, Sink::full, 2, missing, "", false},
        Lost_case{"ReaderGoneOnBoth", {"L", "D"}, Sink::gone, Sink::gone, 0, "", "", true},
        Lost_case{"ReaderGoneOnBothWithExitCode", {"--exit-code", "L", "D"}, Sink::gone, Sink::gone, 3, "", "", true},
        Lost_case{"ReaderGoneOnBothWithCheck", {"--check", "L", "D"}, Sink::gone, Sink::gone, 2, "", "", false},
        // A descriptor closed at the start takes nothing, as a full one.
        Lost_case{"NothingForAClosedOutput", {"--exit-code", "L", "D"}, Sink::closed, Sink::kept, 0, "", e2e::completed(),
                  true},
        Lost_case{"FindingsToAClosedOutput", {"--missing", "L", "D"}, Sink::closed, Sink::kept, 0, "",
                  e2e::completed() + bad_descriptor, true},
        Lost_case{"FindingsToAClosedOutputWithExitCode", {"--exit-code", "--missing", "L", "D"}, Sink::closed, Sink::kept,
                  3, "", e2e::completed() + bad_descriptor, true},
        Lost_case{"FindingsOfACheckToAClosedOutput", {"--check", "--missing", "L", "D"}, Sink::closed, Sink::kept, 2, "",
                  checked + bad_descriptor, false},
        Lost_case{"ConsoleToAClosedError", {"L", "D"}, Sink::kept, Sink::closed, 0, "", "", true},
        Lost_case{"ConsoleToAClosedErrorWithExitCode", {"--exit-code", "L", "D"}, Sink::kept, Sink::closed, 3, "", "",
                  true},
        Lost_case{"CheckToAClosedError", {"--check", "--missing", "L", "D"}, Sink::kept, Sink::closed, 2, missing, "",
                  false},
        Lost_case{"QuietToAClosedErrorWithExitCode", {"--exit-code", "--quiet", "L", "D"}, Sink::kept, Sink::closed, 0,
                  "", "", true},
        Lost_case{"BothClosedWithExitCode", {"--exit-code", "--missing", "L", "D"}, Sink::closed, Sink::closed, 3, "", "",
                  true},
        // The usage stop's own status stands.
        Lost_case{"UsageToAFullOutput", {"L"}, Sink::full, Sink::kept, 0, "", no_space, false},
        Lost_case{"UsageToAFullOutputWithExitCode", {"--exit-code", "L"}, Sink::full, Sink::kept, 64, "", no_space, false},
        Lost_case{"UsageToAFullError", {"--exit-code", "L"}, Sink::kept, Sink::full, 64, usage, "", false},
        Lost_case{"HelpToAFullOutput", {"--help"}, Sink::full, Sink::kept, 3, "", no_space, false},
        Lost_case{"HelpToAGoneReader", {"--help"}, Sink::gone, Sink::kept, 3, "", broken_pipe, false},
        Lost_case{"VersionToAFullOutput", {"--version"}, Sink::full, Sink::kept, 3, "", no_space, false},
        Lost_case{"HelpToAClosedOutput", {"--help"}, Sink::closed, Sink::kept, 3, "", bad_descriptor, false},
        Lost_case{"VersionToAFullError", {"--version"}, Sink::kept, Sink::full, 0,
                  std::string("quorvex ") + quorvex::version +
                      "\nLicensed under the MIT License: free to use, change and share, with NO WARRANTY.\n",
                  "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A launch whose run may use this much address space.
qtest::Launch memory_limit(std::uint64_t bytes) {
  qtest::Launch launch;
  launch.limits = {{RLIMIT_AS, bytes}};
  return launch;
}

// A files directory whose listing needs more memory than the limit
// allows: the directory's index cannot be built.
TEST(Out_of_memory, EndsWithNotEnoughMemoryAndCodeThree) {
  constexpr int names = 20000;
  e2e::List_run run(list_text);
  run.sized("A.TXT", 1000);
  run.sized("B.TXT", 234);
  run.tree().dir("d/HUGE");
  for (int i = 0; i < names; ++i) {
    std::ofstream(run.tree().at("d/HUGE/" + std::to_string(1000000 + i) + std::string(232, 'n')));
  }
  const std::string drives = "C=" + run.tree().at("c") + ";D=" + run.tree().at("d");

  // The smallest limit under which the ordinary run completes; a build
  // whose start alone needs more (a sanitizer's) cannot be tested so.
  std::uint64_t limit = 0;
  for (std::uint64_t mib : {8, 12}) {
    qtest::Result plain = qtest::run_binary(drives, {e2e::list_arg, "D:\\FILES"}, memory_limit(mib << 20));
    if (plain.err == e2e::completed()) {
      limit = mib << 20;
      break;
    }
  }
  if (limit == 0) GTEST_SKIP() << "the binary does not complete even a small run within 12 MiB of address space here";
  run.tree().write("c/LISTS/LIST.TXT", list_text);
  ASSERT_EQ(run.list(), list_text);

  qtest::Result r = qtest::run_binary(drives, {e2e::list_arg, "D:\\HUGE"}, memory_limit(limit));

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, qtest::banner() + "Validating file " + e2e::list_arg +
                       " . . .Validation Successful!\nWorkingNot enough memory\nError Code 3\n");
  EXPECT_EQ(run.list(), list_text);
}

}  // namespace
