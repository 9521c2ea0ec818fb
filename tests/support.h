// Test support: temporary directory trees to map as drives, and runs of
// the program, either as the built binary or in-process.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/drive_table.h"
#include "platform/system.h"

namespace qtest {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class Temp_tree {
 public:
  Temp_tree();
  ~Temp_tree();
  Temp_tree(const Temp_tree&) = delete;
  Temp_tree& operator=(const Temp_tree&) = delete;

  const std::string& path() const { return root_; }
  std::string at(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }
  // Each creates missing parent directories.
  void dir(const std::string& rel) const;
  void write(const std::string& rel, const std::string& bytes) const;
  // A sparse file of the given length: big sizes at no disk cost.
  void sized(const std::string& rel, std::uint64_t length) const;
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;

 private:
  std::string root_;
};

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the run did not exit normally
};

// How a run of the binary is started beyond its drives and arguments.
struct Launch {
  std::string cwd;  // the test's own when empty
  // Rules for the fault shim (see tests/fault_shim.c), which is loaded
  // into the run when this is not empty.
  std::string faults;
  // Resource limits set in the run before it starts: RLIMIT_FSIZE in
  // bytes, RLIMIT_NOFILE in descriptors, and so on.
  std::vector<std::pair<int, std::uint64_t>> limits;
  // QUORVEX_THREADS for the run; unset when nothing.
  std::optional<std::string> threads;
  // QUORVEX_CODEPAGE for the run; unset when nothing.
  std::optional<std::string> code_page{};
  // Done in the run last before the binary starts, after the limits:
  // closing a standard descriptor, say.
  std::function<void()> in_child{};
  // A file the fault shim writes its rules' counts into when the run
  // exits (QUORVEX_FAULT_COUNTS); none when empty.
  std::string fault_counts{};
  // How long run_binary lets the run go on before it kills it.
  std::chrono::seconds timeout{30};
};

// The environment of a run: the test's own, QUORVEX_DRIVES set to drives,
// and what the launch asks for (the thread count, the code page, the fault
// shim with its rules and what a sanitized binary needs to load it).
std::vector<std::string> environment_for(const std::optional<std::string>& drives, const Launch& launch);

// What the tests run and read, each a setting taken from the environment
// when the test program starts (unset or empty: this build's own), so that
// the one built test program also runs against another build of the
// program, the Windows one under Wine, say, or from a copy of its build:
//   QUORVEX_TEST_BINARY      the program under test (this build's quorvex)
//   QUORVEX_TEST_LAUNCHER    the program that starts it (none)
//   QUORVEX_TEST_FAULT_SHIM  the fault shim (this build's)
//   QUORVEX_TEST_EXAMPLES    the shipped examples (the source tree's)
//   QUORVEX_TEST_FS          the FUSE test filesystem (this build's, if any)
struct Tested {
  std::string binary;
  std::string launcher;
  std::string fault_shim;
  std::string examples;
  std::string testfs;
};
const Tested& tested();

// Whether the binary under test is the Windows program (run through the
// launcher, as under Wine).
bool windows_binary();

// Skips the test, with the reason, when the binary under test is the
// Windows program, which cannot be given what the test sets up.
#define QUORVEX_SKIP_FOR_WINDOWS_BINARY(reason)                                       \
  do {                                                                                \
    if (qtest::windows_binary()) GTEST_SKIP() << "the Windows program: " << (reason); \
  } while (false)

// Why a launch with fault-shim rules or resource limits, or a test that
// holds Linux locks, is not for the Windows program.
inline constexpr const char* shim_is_linux = "the fault shim hooks the C library calls of the Linux program";
inline constexpr const char* limits_bind_wine = "a resource limit binds Wine, not only the program";
inline constexpr const char* linux_locks_unseen = "the Windows program does not see the Linux locks the test holds";

// Runs the binary under test with QUORVEX_DRIVES set to drives (unset
// when nothing) and collects both output streams.  A run that takes
// longer than the launch's timeout is killed and reported with status -1.  For the
// Windows program, each root "/dir" in drives is given as the same
// directory seen from Windows, "Z:/dir", and the console's CR LF line
// ends come back as LF, so that tests compare the same texts for both
// programs.
Result run_binary(const std::optional<std::string>& drives, const std::vector<std::string>& args,
                  const Launch& launch);
Result run_binary(const std::optional<std::string>& drives, const std::vector<std::string>& args,
                  const std::string& cwd = "");

// A run of the binary started in the background, for tests that hold it
// at a chosen call (the fault shim's "stop" action) while something else
// happens, and then let it go on.  Its output goes to files, so a held run
// never waits on a full pipe.  A run still going when the object goes is
// killed.
class Running {
 public:
  Running(const std::optional<std::string>& drives, const std::vector<std::string>& args, const Launch& launch);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // Waits until the run has stopped itself; false when it ended instead,
  // or did neither within 30 seconds.
  bool wait_stopped();
  // Lets a stopped run go on.
  void resume();
  int pid() const { return pid_; }
  // Standard error so far.
  std::string err() const;
  // Waits until standard error holds text; false when the run ended or
  // 30 seconds passed first.
  bool wait_for_err(const std::string& text);
  // Waits until the run waits for a file lock, on the file at path when
  // that is given; false when it ended or 30 seconds passed first.
  bool wait_for_lock_wait(const std::string& path = "");
  // Waits for the end of the run (killing it after 30 seconds) and
  // collects what it wrote.
  Result finish();

 private:
  // Waits until done() holds; false when the run ended without it or 30
  // seconds passed.
  bool wait_until(const std::function<bool()>& done);

  int pid_ = -1;
  std::FILE* out_;
  std::FILE* err_;
  int status_ = 0;
  bool ended_ = false;
};

// Runs the binary as the user nobody: a forked child gives up root and
// runs it.  Nothing when the child could not become nobody or nobody
// cannot run the binary.
std::optional<Result> run_binary_as_nobody(const std::string& drives, const std::vector<std::string>& args);

// Everything written to a stream so far, from its start.
std::string contents(std::FILE* f);

// The bytes a run shows on standard error before its own steps.
std::string banner();

// Runs the sequence in-process on the given system; the console goes to
// the result.
struct In_process {
  Result result;
  std::optional<int> code;
};
In_process run_in_process(dos::System& sys, const std::vector<std::string>& args);

}  // namespace qtest
