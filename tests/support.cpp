/*
 * Gives tests scratch directories to work in and runs of the program under test, as a separate
 * process or in-process. Process runs share one path: environment_for builds the environment,
 * spawn forks and executes, and exit_status turns the wait status into a Result. They differ in
 * where output goes: run_binary reads pipes until both close, while a Running writes to temporary
 * files that can be read while it is held. A Running reaps its process once and keeps the status
 * in ended_ and status_, on which finish and the destructor rely. The settings from tested()
 * decide whether drives and line ends are translated for the Windows program.
 */
#include "tests/support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/console.h"
#include "run/run.h"
#include "run/version.h"

namespace fs = std::filesystem;

namespace qtest {

Temp_tree::Temp_tree() {
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  std::string pattern = (fs::temp_directory_path() / "quorvex-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Tests compare and map this path, so it is stored absolute and with symbolic links resolved,
  // even where the temporary directory is itself reached through a link.
  root_ = fs::canonical(pattern).string();
}

Temp_tree::~Temp_tree() {
  std::error_code ec;
  // A test may have taken permissions away, and a directory that cannot be read or searched cannot
  // be emptied. Errors go to ec throughout, so the destructor does not throw.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The permissions are added before the increment, which is the step that opens this directory.
    // Links are left out because is_directory and permissions both follow them, and would change a
    // directory outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

void Temp_tree::dir(const std::string& rel) const { fs::create_directories(at(rel)); }

void Temp_tree::write(const std::string& rel, const std::string& bytes) const {
  fs::create_directories(fs::path(at(rel)).parent_path());
  std::ofstream(at(rel), std::ios::binary | std::ios::trunc) << bytes;
}

void Temp_tree::sized(const std::string& rel, std::uint64_t length) const {
  // The write creates the parents and an empty file; growing it afterwards leaves a hole instead
  // of written bytes.
  write(rel, "");
  fs::resize_file(at(rel), length);
}

std::string Temp_tree::read(const std::string& rel) const {
  std::ifstream in(at(rel), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Temp_tree::exists(const std::string& rel) const {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling symbolic link counts as existing.
  return fs::symlink_status(at(rel), ec).type() != fs::file_type::not_found;
}

namespace {

// Makes a single read, so the caller should poll first or it may block. End of file and read
// errors clear open; an interrupted read leaves it set, for the caller to try again.
void drain(int fd, std::string& into, bool& open) {
  char buf[65536];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    open = false;
  }
}

// A setting of the test program: the environment's value, or what this
// build made when it is unset or empty.
std::string setting(const char* name, const char* built) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : built;
}

}  // namespace

const Tested& tested() {
  // Filled at the first call and kept: a later change of the environment has no effect on it.
  static const Tested settings{setting("QUORVEX_TEST_BINARY", QUORVEX_BUILT_BINARY),
                               setting("QUORVEX_TEST_LAUNCHER", ""),
                               setting("QUORVEX_TEST_FAULT_SHIM", QUORVEX_BUILT_FAULT_SHIM),
                               setting("QUORVEX_TEST_EXAMPLES", QUORVEX_SOURCE_EXAMPLES),
                               setting("QUORVEX_TEST_FS", QUORVEX_BUILT_TESTFS)};
  return settings;
}

bool windows_binary() { return std::string_view(tested().binary).ends_with(".exe"); }

namespace {

// Wine shows the whole Linux filesystem as drive Z:.
std::string drives_for_binary(const std::string& drives) {
  // Rewrites each well-formed entry by putting "Z:" after its first two characters, in front of
  // the root: a root "/dir" becomes "Z:/dir".
  if (!windows_binary()) return drives;
  std::string out;
  std::size_t at = 0;
  // The bound includes drives.size() so that an empty last entry survives: for "a;" the second
  // round starts at 2, finds an empty entry and still adds the ";". Empty text gives empty text.
  while (at <= drives.size()) {
    std::size_t end = std::min(drives.find(';', at), drives.size());
    std::string entry = drives.substr(at, end - at);
    // A malformed entry stays as written, to be told as such.
    if (!entry.empty() && dos::parse_drive_table(entry).malformed.empty()) entry.insert(2, "Z:");
    out += (at == 0 ? "" : ";") + entry;
    at = end + 1;
  }
  return out;
}

// Drops a CR only when an LF comes right after it, so a lone CR stays visible to the test:
// "a\r\r\n" becomes "a\r\n".
std::string lf_line_ends(std::string text) {
  if (!windows_binary()) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

}  // namespace

// What the run's environment holds: the test's own, QUORVEX_DRIVES set to
// drives, QUORVEX_THREADS and QUORVEX_CODEPAGE as the launch says, and the fault shim with its
// rules and the file for its counts when the launch asks for them.
std::vector<std::string> environment_for(const std::optional<std::string>& drives, const Launch& launch) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // The variables a launch controls are dropped from the inherited environment, so a value set
    // outside the tests cannot reach a run that asked for none, nor stand beside the one added
    // below.
    if (entry.rfind("QUORVEX_DRIVES=", 0) != 0 && entry.rfind("QUORVEX_FAULTS=", 0) != 0 &&
        entry.rfind("QUORVEX_THREADS=", 0) != 0 && entry.rfind("QUORVEX_CODEPAGE=", 0) != 0 &&
        entry.rfind("QUORVEX_FAULT_COUNTS=", 0) != 0) {
      env.push_back(entry);
    }
  }
  if (drives) env.push_back("QUORVEX_DRIVES=" + drives_for_binary(*drives));
  if (launch.threads) env.push_back("QUORVEX_THREADS=" + *launch.threads);
  if (launch.code_page) env.push_back("QUORVEX_CODEPAGE=" + *launch.code_page);
  if (!launch.fault_counts.empty()) env.push_back("QUORVEX_FAULT_COUNTS=" + launch.fault_counts);
  if (!launch.faults.empty()) {
    env.push_back("QUORVEX_FAULTS=" + launch.faults);
    env.push_back("LD_PRELOAD=" + tested().fault_shim);
    // A sanitized binary would refuse a library loaded ahead of its runtime.
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    // An inherited ASAN_OPTIONS is extended, not replaced: "ASAN_OPTIONS=detect_leaks=0" becomes
    // "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0". Copying the result to asan makes the
    // search below find it, so no second entry is added.
    for (std::string& e : env) {
      if (e.rfind("ASAN_OPTIONS=", 0) == 0) {
        asan = e + ":verify_asan_link_order=0";
        e = asan;
      }
    }
    if (std::find(env.begin(), env.end(), asan) == env.end()) env.push_back(asan);
  }
  return env;
}

namespace {

// Starts the binary with its standard output and error on the given
// descriptors and standard input on the null device.
pid_t spawn(const std::optional<std::string>& drives, const std::vector<std::string>& args, const Launch& launch,
            int out_fd, int err_fd, const std::vector<int>& close_in_child) {
  // All strings are built before the fork. envp and argv hold pointers into env_text and
  // argv_text, so neither vector may change once its pointers are taken.
  std::vector<std::string> env_text = environment_for(drives, launch);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{tested().binary};
  // With a launcher, that is what execve starts, and the binary becomes its first argument. execve
  // does not search PATH, so either must be given as a path.
  if (!tested().launcher.empty()) argv_text.insert(argv_text.begin(), tested().launcher);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    // None of the descriptors opened here for the run stays open in it
    // beyond the three, so that a limit on their number counts its own.
    if (null_in > 2) ::close(null_in);
    // Descriptors 0 to 2 are by now the run's standard streams, so a listed number in that range
    // must stay open.
    for (int fd : close_in_child) {
      if (fd > 2) ::close(fd);
    }
    // Setup failures show only as exit statuses: 126 for the directory, 125 for a limit, 127 when
    // execve returns. _exit is used so that the child does not flush stdio buffers or run exit
    // handlers copied from the test program.
    if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
    for (const auto& [resource, value] : launch.limits) {
      // Soft and hard limit get the same value, so an unprivileged run cannot raise it again.
      rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (::setrlimit(resource, &limit) != 0) ::_exit(125);
    }
    if (launch.in_child) launch.in_child();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

Result run_binary(const std::optional<std::string>& drives, const std::vector<std::string>& args,
                  const std::string& cwd) {
  Launch launch;
  launch.cwd = cwd;
  return run_binary(drives, args, launch);
}

Result run_binary(const std::optional<std::string>& drives, const std::vector<std::string>& args,
                  const Launch& launch) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  // The parent closes its own write ends right after this; while it held them, the read ends would
  // not reach end of file.
  pid_t pid = spawn(drives, args, launch, out_pipe[1], err_pipe[1], {out_pipe[0], err_pipe[0], out_pipe[1], err_pipe[1]});
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Result r;
  bool out_open = true;
  bool err_open = true;
  auto deadline = std::chrono::steady_clock::now() + launch.timeout;
  // Both pipes are served in one loop, since a run blocked on a full error pipe would not finish
  // its output. The loop ends when both streams reach end of file, not when the child exits.
  while (out_open || err_open) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    // The 100 ms limit lets the deadline be checked even while the run is silent.
    int ready = ::poll(fds, 2, 100);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      // What was read so far is kept; the kill makes exit_status give -1.
      break;
    }
    if (ready <= 0) continue;
    // POLLHUP counts as readable too: once the writer is gone, the read returns 0 and drain marks
    // the stream closed.
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP))) drain(out_pipe[0], r.out, out_open);
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP))) drain(err_pipe[0], r.err, err_open);
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = exit_status(status);
  r.out = lf_line_ends(std::move(r.out));
  r.err = lf_line_ends(std::move(r.err));
  return r;
}

Running::Running(const std::optional<std::string>& drives, const std::vector<std::string>& args,
                 const Launch& launch)
    : out_(std::tmpfile()), err_(std::tmpfile()) {
  if (out_ == nullptr || err_ == nullptr) throw std::runtime_error("tmpfile failed");
  pid_ = spawn(drives, args, launch, ::fileno(out_), ::fileno(err_), {::fileno(out_), ::fileno(err_)});
}

Running::~Running() {
  // After ended_ is set the process has been reaped and its number may belong to another, so it
  // must not be signalled.
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::fclose(out_);
  std::fclose(err_);
}

bool Running::wait_stopped() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ended_ && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WUNTRACED makes waitpid report a stop as well as an end. An end is reported only once, so
    // its status is saved here for finish.
    pid_t got = ::waitpid(pid_, &status, WUNTRACED | WNOHANG);
    if (got == pid_ && WIFSTOPPED(status)) return true;
    if (got == pid_) {
      ended_ = true;
      status_ = status;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void Running::resume() { ::kill(pid_, SIGCONT); }

std::string Running::err() const {
  // Read at offsets: the run writes through the same open file.
  std::string s;
  char buf[4096];
  // Each round starts after the bytes already collected, until pread returns 0. Moving the shared
  // file offset instead would make the run's next write land in the wrong place.
  for (ssize_t n; (n = ::pread(::fileno(err_), buf, sizeof buf, static_cast<off_t>(s.size()))) > 0;) {
    s.append(buf, static_cast<std::size_t>(n));
  }
  return s;
}

bool Running::wait_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = status;
      // The condition is tested once more, as the run may have fulfilled it between the last test
      // and its end.
      return done();
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool Running::wait_for_err(const std::string& text) {
  return wait_until([&] { return err().find(text) != std::string::npos; });
}

bool Running::wait_for_lock_wait(const std::string& path) {
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) != 0) return false;
  const std::string inode = std::to_string(st.st_ino);
  return wait_until([&] {
    // A waiting lock shows in /proc/locks as
    // "N: -> FLOCK ADVISORY WRITE pid major:minor:inode start end".
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      std::istringstream words(line);
      std::string number, arrow, kind, mode, access, holder, file;
      words >> number >> arrow >> kind >> mode >> access >> holder >> file;
      // For a file field "08:01:777" the part after the last colon, "777", is compared with the
      // inode; the device is not. A lock already held has no "->", so its words shift and the test
      // below fails.
      bool on_path = path.empty() || file.substr(file.rfind(':') + 1) == inode;
      if (arrow == "->" && holder == std::to_string(pid_) && on_path) return true;
    }
    return false;
  });
}

namespace {

void write_fully(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The length in front lets the text hold newlines: "abc" is sent as "3\nabc".
std::string with_length(const std::string& s) { return std::to_string(s.size()) + "\n" + s; }

}  // namespace

std::optional<Result> run_binary_as_nobody(const std::string& drives, const std::vector<std::string>& args) {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  const std::string& binary = tested().binary;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    // The order matters: setuid comes last because it gives up the right to change the groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
    if (::access(binary.c_str(), X_OK) != 0) ::_exit(3);
    Result r = run_binary(drives, args);
    write_fully(pipe_fds[1], std::to_string(r.status) + "\n" + with_length(r.out) + with_length(r.err));
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string bytes;
  char buf[65536];
  // Reading to end of file comes before waitpid; a child with more output than the pipe holds
  // would otherwise block, and both would wait.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::size_t at = 0;
  // The bytes "0\n3\nabc0\n" give status 0, then length 3 and "abc", then length 0 and an empty
  // text. The calls below must keep the order in which the child wrote the parts.
  auto number = [&] {
    std::size_t end = bytes.find('\n', at);
    int n = std::stoi(bytes.substr(at, end - at));
    at = end + 1;
    return n;
  };
  auto text = [&] {
    std::size_t n = static_cast<std::size_t>(number());
    std::string str = bytes.substr(at, n);
    at += n;
    return str;
  };
  Result r;
  r.status = number();
  r.out = text();
  r.err = text();
  return r;
}

Result Running::finish() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Past the deadline the loop goes on after the kill until waitpid has reaped the process. The
  // files are read only then, because contents moves the offset the run writes at.
  while (!ended_) {
    int status = 0;
    pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      ended_ = true;
      status_ = status;
    } else if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return Result{lf_line_ends(contents(out_)), lf_line_ends(contents(err_)), exit_status(status_)};
}

std::string banner() {
  return std::string("QUORVEX v") + quorvex::banner_version + "\nUpdates the totals of a file listing\n";
}

// Flushes first so that buffered writes are seen, and leaves the stream positioned at its end.
std::string contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  return s;
}

In_process run_in_process(dos::System& sys, const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  dos::Console con(out, err);
  In_process r;
  r.code = quorvex::run_quorvex(sys, con, args);
  r.result.out = contents(out);
  r.result.err = contents(err);
  std::fclose(out);
  std::fclose(err);
  // No process ran, so there is no exit status to report; the outcome of the sequence is in code.
  r.result.status = 0;
  return r;
}

}  // namespace qtest
