/*
 * Runs the test filesystem as a child process for as long as a Fuse_mount lives. The constructor
 * makes a temporary directory, forks and executes the daemon with its output sent to a log beside
 * that directory, then polls the kernel's mount table until the mount appears. The destructor goes
 * the other way: unmount, wait for the child, remove log and directory. The availability check
 * makes one such mount over an empty tree and keeps the outcome for the whole process.
 */
#include "tests/fuse_mount.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support.h"

namespace qtest {

namespace {

using namespace std::chrono_literals;

// Reads the kernel's table rather than the directory itself, so no request goes to a daemon that
// may not answer yet. The mount point is the fifth field and must match as text.
bool mounted(const std::string& point) {
  std::ifstream info("/proc/self/mountinfo");
  std::string line;
  while (std::getline(info, line)) {
    std::istringstream fields(line);
    std::string id, parent, dev, root, at;
    fields >> id >> parent >> dev >> root >> at;
    if (at == point) return true;
  }
  return false;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The two delays are written even when 0, so each later option can simply start with a comma: the
// defaults give "attr_delay=0,dir_delay=0".
std::string option_list(const Fuse_options& o) {
  std::string list = "attr_delay=" + std::to_string(o.attr_delay_us) + ",dir_delay=" + std::to_string(o.dir_delay_us);
  if (o.fold_case) list += ",fold_case";
  if (o.nlink_zero) list += ",nlink_zero";
  if (o.max_threads != 0) list += ",max_threads=" + std::to_string(o.max_threads);
  return list;
}

// True means the child has been reaped, so its pid must not be signalled or waited for again.
bool wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

std::string first_reason() {
  if (tested().testfs.empty()) return "libfuse3 was not found when this build was configured";
  int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open /dev/fuse: ") + std::strerror(errno);
  ::close(fd);
  if (::geteuid() != 0 && std::system("command -v fusermount3 >/dev/null 2>&1") != 0)
    return "not root, and no fusermount3 to mount as another user";
  // Declared outside the try block so that the trial mount is gone before its source directory is.
  Temp_tree empty;
  try {
    Fuse_mount trial(empty.path(), {});
  } catch (const std::exception& e) {
    return std::string("a FUSE mount fails here: ") + e.what();
  }
  return "";
}

}  // namespace

std::string fuse_unavailable() {
  static const std::string reason = first_reason();
  return reason;
}

Fuse_mount::Fuse_mount(const std::string& source, const Fuse_options& options) {
  std::string dir = (std::filesystem::temp_directory_path() / "quorvex-fuse-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  mount_point_ = dir;
  log_ = dir + ".log";
  // With -f the daemon stays in the foreground, so the forked pid remains the serving process; one
  // that detached would look like an early exit to the loop below.
  const std::vector<std::string> args = {tested().testfs, "-f", "-o", option_list(options), source, mount_point_};
  daemon_ = ::fork();
  if (daemon_ == 0) {
    int log = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    // These pointers borrow from args, which lives until execv replaces the process.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  for (auto end = std::chrono::steady_clock::now() + 10s; !mounted(mount_point_);) {
    bool ended = ::waitpid(daemon_, nullptr, WNOHANG) == daemon_;
    if (ended || std::chrono::steady_clock::now() > end) {
      // A daemon that ended was already reaped by the waitpid above. The cleanup happens here
      // because a throwing constructor never runs the destructor.
      if (!ended) {
        ::kill(daemon_, SIGKILL);
        ::waitpid(daemon_, nullptr, 0);
      }
      std::string said = read_file(log_);
      ::unlink(log_.c_str());
      ::rmdir(mount_point_.c_str());
      throw std::runtime_error(ended ? "the test filesystem did not mount: " + said
                                     : "the test filesystem was not mounted within 10 seconds: " + said);
    }
    std::this_thread::sleep_for(2ms);
  }
  // The mount shows before the kernel has the daemon's first answer, and
  // a lookup made before that holds its directory as if lookups could not
  // run side by side.  A query of the root waits for that answer.
  struct stat root;
  ::stat(mount_point_.c_str(), &root);
}

// Unmounting ends the daemon, whose requests then fail; one that lingers is
// killed.  A mount still busy is detached, so the directory can go.
void Fuse_mount::unmount() {
  if (::geteuid() == 0) {
    if (::umount2(mount_point_.c_str(), 0) != 0) ::umount2(mount_point_.c_str(), MNT_DETACH);
  } else {
    std::string point = "'" + mount_point_ + "'";
    [[maybe_unused]] int status =
        std::system(("fusermount3 -u " + point + " 2>/dev/null || fusermount3 -uz " + point + " 2>/dev/null").c_str());
  }
}

Fuse_mount::~Fuse_mount() {
  unmount();
  if (!wait_exit(daemon_, 10s)) {
    ::kill(daemon_, SIGKILL);
    ::waitpid(daemon_, nullptr, 0);
  }
  ::unlink(log_.c_str());
  ::rmdir(mount_point_.c_str());
}

}  // namespace qtest
