// POSIX backend of the host seams, the filesystem and the process.
#include "platform/host_filesystem.h"
#include "platform/host_process.h"
#include "platform/host_thread.h"
#include "platform/packed_names.h"
#include "platform/thread_group.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace dos::host {
namespace {

int fd_of(const Handle& h) { return static_cast<int>(h.get()); }

File_id id_of(const struct stat& st) {
  return File_id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Status from_stat(const struct stat& st) {
  Status s;
  if (S_ISREG(st.st_mode)) {
    s.kind = File_kind::file;
  } else if (S_ISDIR(st.st_mode)) {
    s.kind = File_kind::directory;
  } else {
    s.kind = File_kind::other;
  }
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.id = id_of(st);
  return s;
}

std::int64_t nanoseconds(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

File_state state_from(const struct stat& st) {
  return File_state{id_of(st), static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

Hint hint_of(unsigned char type) {
  switch (type) {
    case DT_REG: return Hint::file;
    case DT_DIR: return Hint::directory;
    case DT_LNK:
    case DT_UNKNOWN: return Hint::unknown;
    default: return Hint::other;
  }
}

int open_flags(Access access) {
  switch (access) {
    case Access::read: return O_RDONLY;
    case Access::update: return O_RDWR;
    case Access::create: return O_RDWR | O_CREAT | O_NOFOLLOW;
    case Access::read_own: return O_RDONLY | O_NOFOLLOW;
    case Access::renew: return O_RDWR | O_NOFOLLOW;
  }
  return O_RDONLY;
}

// Whether an existing regular file may be taken as this process's own.
bool may_take(const struct stat& st) { return st.st_nlink == 1 && st.st_uid == ::geteuid(); }

// Whether an opened file may be taken as this process's own file, and
// then emptied.
int check_own(int fd, const struct stat& st, Access access, const File_id& expected_id) {
  switch (access) {
    case Access::read:
    case Access::update: return 0;
    case Access::create:
      if (!may_take(st)) return EEXIST;
      break;
    case Access::read_own:
    case Access::renew:
      if (id_of(st) != expected_id) return other_file;
      break;
  }
  if (access != Access::read_own && ::ftruncate(fd, 0) != 0) return errno;
  return 0;
}

// Takes an flock lock on fd, calling on_wait first if it is not granted
// at once.
int lock_fd(int fd, int op, const On_wait& on_wait) {
  int rc;
  while ((rc = ::flock(fd, op | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) return 0;
  if (errno != EWOULDBLOCK) return errno;
  if (on_wait) on_wait();
  while (::flock(fd, op) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

void start_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, the lower ones being open.
    // Read-only: what is written to a stream that was closed fails
    // (EBADF) as it would have, and counts as lost, not as written.
    int null_fd = ::open("/dev/null", O_RDONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
#ifdef M_ARENA_MAX
  // An arena of the C library's memory for a thread of its own reserves
  // 64 MiB of address space at once, more than a run over 200,000 files
  // needs in all: under a limit to the address space the threads share
  // the first one.
  struct rlimit space;
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) ::mallopt(M_ARENA_MAX, 1);
#endif
}

std::string join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Names match exactly here, so an existing path is spelled as stored.
std::string name_on_disk(const std::string& path) { return path.substr(path.rfind('/') + 1); }

int status(const std::string& path, Status& status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return failed_status(errno, status);
  status = from_stat(st);
  return 0;
}

bool is_symlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int link_count(const std::string& path, std::uint64_t& links) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  links = static_cast<std::uint64_t>(st.st_nlink);
  return 0;
}

int state_of(const std::string& path, File_state& state) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  state = state_from(st);
  return 0;
}

int canonical_dir(const std::string& path, std::string& canonical) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return errno;
  struct stat st;
  if (::stat(buf, &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  canonical = buf;
  return 0;
}

int may_search(const std::string& dir) {
  return ::faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int may_list(const std::string& dir) {
  return ::faccessat(AT_FDCWD, dir.c_str(), R_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int may_write(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int working_dir(std::string& dir) {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return errno;
  dir = buf;
  return 0;
}

int Handle::close() {
  if (fd_ < 0) return 0;
  int rc = ::close(static_cast<int>(fd_));
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

Dir::Dir(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!fd_.is_open()) error_ = errno;
}

int Dir::each(const std::function<void(std::string_view, Hint)>& fn) const {
  if (!fd_.is_open()) return error_;
  int copy = ::dup(fd_of(fd_));
  if (copy < 0) return errno;
  // Closed however fn leaves, an exception included.
  std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(copy), ::closedir);
  if (!d) {
    int e = errno;
    ::close(copy);
    return e;
  }
  ::rewinddir(d.get());
  errno = 0;
  while (struct dirent* e = ::readdir(d.get())) {
    std::string_view name(e->d_name);
    if (name != "." && name != "..") fn(name, hint_of(e->d_type));
    errno = 0;
  }
  return errno;
}

namespace {

// In a directory of the ext filesystems with hashed places, an entry's
// place in a listing is its name's hash (the major hash above the minor
// one, each halved), below the end place; a listing set to any place goes
// on with the entries from there, in the order of their places.  Places
// of other directories there are byte offsets, within its size.
constexpr unsigned long ext_magic = 0xEF53;
constexpr std::uint64_t hashed_end = 0x7fffffffffffffffull;
constexpr std::size_t listing_block = 64 * 1024;

// One listing of the directory, of its own open file: the entries from
// place from on, up to those at place to or after.  A listing tells the
// place of the entry after each, so the own place of every entry read is
// known but the first one's, which lies at from or after and before the
// place told after it.  When that place is to or beyond, the part read
// that entry alone, and it may lie in a later part's range: only a later
// part that read it too tells (a name's place is its hash, the same
// whenever it is read).
class Part_reader {
 public:
  Part_reader(std::uint64_t from, std::uint64_t to) : from_(from), to_(to) {}

  // 0, or an errno value.
  int open(int dir_fd) {
    fd_ = Handle(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_.is_open()) return errno;
    if (::lseek(fd_of(fd_), static_cast<off_t>(from_), SEEK_SET) < 0) return errno;
    return 0;
  }
  // Reads one block of entries, passing each but "." and ".." to fn;
  // false once the part is done.
  template <typename Fn>
  bool read_block(Fn&& fn) {
    if (met_end()) return false;
    const ssize_t got = ::getdents64(fd_of(fd_), block_.data(), block_.size());
    if (got <= 0) {
      error_ = got < 0 ? errno : 0;
      return false;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(block_.data() + at);
      at += d->d_reclen;
      if (met_end()) return false;
      const std::string_view name(d->d_name);
      if (!read_any_) {
        dot_first_ = name == ".";
        after_first_ = static_cast<std::uint64_t>(d->d_off);
      }
      if (name != "." && name != "..") fn(name, hint_of(d->d_type));
      read_any_ = true;
      place_ = static_cast<std::uint64_t>(d->d_off);
    }
    return true;
  }
  // Whether what was read from place 0 shows places of hashes: "." comes
  // first, and places lie beyond any offset in the directory.
  bool hashed(std::uint64_t dir_size) const {
    return dot_first_ && place_ > std::max<std::uint64_t>(dir_size, std::uint64_t{1} << 32);
  }
  int error() const { return error_; }
  std::uint64_t from() const { return from_; }
  // Whether the first entry read, the only one, may lie beyond the part;
  // it lies before after_first() all the same.
  bool first_unsure() const { return read_any_ && after_first_ >= to_; }
  std::uint64_t after_first() const { return after_first_; }

 private:
  bool met_end() const { return read_any_ && place_ >= to_; }

  std::uint64_t from_;
  std::uint64_t to_;
  Handle fd_;
  std::vector<char> block_ = std::vector<char>(listing_block);
  bool read_any_ = false;
  bool dot_first_ = false;
  std::uint64_t after_first_ = 0;  // the place of the entry after the first one read
  std::uint64_t place_ = 0;        // of the entry after the last one read
  int error_ = 0;
};

// Passes the entries kept on, and lets their room go.
void pass_on(Packed_names& kept, const std::function<void(std::string_view, Hint)>& fn) {
  kept.each([&fn](std::string_view name, std::uint8_t hint) { fn(name, static_cast<Hint>(hint)); });
  kept.release();
}

// Keeps the entry, to be passed on later.
void keep(Packed_names& kept, std::string_view name, Hint hint) { kept.add(name, static_cast<std::uint8_t>(hint)); }

// A part read on a thread of its own, once opened, its entries kept for
// the caller.
struct Kept_part {
  Kept_part(std::uint64_t from, std::uint64_t to) : reader(from, to) {}
  void read(const std::atomic<bool>& stop) {
    auto kept = [this](std::string_view name, Hint hint) { keep(entries, name, hint); };
    while (!stop.load(std::memory_order_relaxed) && reader.read_block(kept)) {
    }
    error = reader.error();
  }
  Part_reader reader;
  Packed_names entries;
  bool done = false;  // read to its end, or given up
  int error = 0;
};

// Waits for the nth part, read by the nth thread of the group, or reads
// it here when that thread did not start; once only.  What reading it
// threw stays with the group.
void finish(Thread_group& threads, std::size_t n, Kept_part& part) {
  if (part.done) return;
  if (n < threads.started()) {
    threads.join(n);
  } else {
    threads.run(n, [&] { part.read(threads.stopping()); });
  }
  part.done = true;
}

// Whether a part after the pth read the pth part's first entry: then the
// entry lies in that part's range, whatever came and went between the two
// readings.  Only the parts that begin at or before the place read after
// the entry can hold it (names of one hash share a place).
bool read_later(std::deque<Kept_part>& kept, std::size_t p, Thread_group& threads) {
  const std::string_view name = kept[p].entries.first();
  for (std::size_t q = p + 1; q < kept.size() && kept[q].reader.from() <= kept[p].reader.after_first(); ++q) {
    finish(threads, q, kept[q]);
    if (kept[q].entries.holds(name)) return true;
  }
  return false;
}

}  // namespace

std::optional<int> Dir::each_in_parts(unsigned parts, const std::function<void(std::string_view, Hint)>& fn) const {
  struct statfs fs;
  if (parts < 2 || !fd_.is_open() || ::fstatfs(fd_of(fd_), &fs) != 0 ||
      static_cast<unsigned long>(fs.f_type) != ext_magic) {
    return std::nullopt;
  }
  // The first block of the first part tells whether the places are
  // hashes; its entries wait until the others have started.  Each part
  // is opened here: one that cannot be (no descriptor left, say) leaves
  // the listing to each, before fn has seen anything.
  const std::uint64_t step = hashed_end / parts;
  Part_reader first(0, step);
  Packed_names first_block;
  if (first.open(fd_of(fd_)) != 0) return std::nullopt;
  const bool more = first.read_block([&](std::string_view name, Hint hint) { keep(first_block, name, hint); });
  if (first.error() != 0 || !first.hashed(own_size())) return std::nullopt;
  std::deque<Kept_part> kept;
  for (unsigned p = 1; p < parts; ++p) {
    Kept_part& part = kept.emplace_back(step * p, p + 1 == parts ? hashed_end : step * (p + 1));
    if (part.reader.open(fd_of(fd_)) != 0) return std::nullopt;
  }

  // However this returns, what fn throws included, no thread outlives
  // the parts it reads into.
  Thread_group threads(kept.size());
  for (std::size_t p = 0; p < kept.size(); ++p) {
    Kept_part& part = kept[p];
    // The parts left are read below, in turn.
    if (!threads.start(p, [&part, &threads] { part.read(threads.stopping()); })) break;
  }
  pass_on(first_block, fn);
  while (more && first.read_block(fn)) {
  }
  if (first.error() != 0) return first.error();
  for (std::size_t p = 0; p < kept.size(); ++p) {
    Kept_part& part = kept[p];
    finish(threads, p, part);
    threads.rethrow(p);
    if (part.error != 0) return part.error;
    if (part.reader.first_unsure() && read_later(kept, p, threads)) part.entries.drop_first();
    pass_on(part.entries, fn);
  }
  return 0;
}

int Dir::status_of(std::string_view name, Status& status) const {
  int error = 0;
  status_each(std::span(&name, 1), std::span(&status, 1), std::span(&error, 1));
  return error;
}

void Dir::status_each(std::span<const std::string_view> names, std::span<Status> statuses,
                      std::span<int> errors) const {
  if (!fd_.is_open()) {
    for (std::size_t i = 0; i < names.size(); ++i) errors[i] = failed_status(error_, statuses[i]);
    return;
  }
  // Each name goes to the kernel from the stack: no allocation per query.
  char text[NAME_MAX + 1];
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    if (name.size() > NAME_MAX) {
      errors[i] = failed_status(ENAMETOOLONG, statuses[i]);
      continue;
    }
    name.copy(text, name.size());
    text[name.size()] = '\0';
    struct stat st;
    if (::fstatat(fd_of(fd_), text, &st, 0) != 0) {
      errors[i] = failed_status(errno, statuses[i]);
    } else {
      statuses[i] = from_stat(st);
      errors[i] = 0;
    }
  }
}

std::uint64_t Dir::own_size() const {
  struct stat st;
  if (!fd_.is_open() || ::fstat(fd_of(fd_), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

int Dir::state_of(std::string_view name, File_state& state) const {
  if (!fd_.is_open()) return error_;
  struct stat st;
  if (::fstatat(fd_of(fd_), std::string(name).c_str(), &st, 0) != 0) return errno;
  state = state_from(st);
  return 0;
}

bool Dir::claimed_elsewhere(std::string_view name, const File_id& unclaimed) const {
  if (!fd_.is_open()) return false;
  Handle fd(::openat(fd_of(fd_), std::string(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.is_open()) return false;
  // This process's own lock on the file would refuse the lock asked below.
  // A file whose status cannot be had is asked all the same: counting
  // another run's live file would be the worse mistake.
  struct stat st;
  if (::fstat(fd_of(fd), &st) == 0 && id_of(st) == unclaimed) return false;
  int rc;
  while ((rc = ::flock(fd_of(fd), LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return rc != 0 && errno == EWOULDBLOCK;
}

namespace {

// Opens name relative to the directory descriptor dir (AT_FDCWD for a
// path) as File::open does.
int open_regular(int dir, const char* name, Access access, const File_id& expected_id, Handle& out) {
  // Without O_NONBLOCK, opening a FIFO would wait for its other end.
  Handle fd(::openat(dir, name, open_flags(access) | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!fd.is_open()) return errno;
  struct stat st;
  if (::fstat(fd_of(fd), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
  if (int e = check_own(fd_of(fd), st, access, expected_id); e != 0) return e;
  ::fcntl(fd_of(fd), F_SETFL, ::fcntl(fd_of(fd), F_GETFL) & ~O_NONBLOCK);
  out = std::move(fd);
  return 0;
}

}  // namespace

int File::open(const std::string& path, Access access, const File_id& expected_id) {
  fd_.close();
  return open_regular(AT_FDCWD, path.c_str(), access, expected_id, fd_);
}

int File::open(const Held_dir& dir, const std::string& name, Access access, const File_id& expected_id) {
  fd_.close();
  return open_regular(fd_of(dir.fd_), name.c_str(), access, expected_id, fd_);
}

int File::read_at(std::uint64_t offset, char* buf, std::size_t n, std::size_t& got) const {
  for (;;) {
    ssize_t read = ::pread(fd_of(fd_), buf, n, static_cast<off_t>(offset));
    if (read >= 0) {
      got = static_cast<std::size_t>(read);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int File::write_at(std::uint64_t offset, const char* buf, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = ::pwrite(fd_of(fd_), buf + done, n - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

int File::size(std::uint64_t& size) const {
  struct stat st;
  if (::fstat(fd_of(fd_), &st) != 0) return errno;
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int File::truncate(std::uint64_t length) const {
  return ::ftruncate(fd_of(fd_), static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int File::state(File_state& state) const {
  struct stat st;
  if (::fstat(fd_of(fd_), &st) != 0) return errno;
  state = state_from(st);
  return 0;
}

int File::close() { return fd_.close(); }

int remove_file(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int Held_dir::open(const std::string& path) {
  fd_ = Handle(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return fd_.is_open() ? 0 : errno;
}

int remove_own(const Held_dir& dir, const std::string& name, const File_id& expected_id) {
  struct stat st;
  if (::fstatat(fd_of(dir.fd_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (id_of(st) != expected_id) return other_file;
  return ::unlinkat(fd_of(dir.fd_), name.c_str(), 0) == 0 ? 0 : errno;
}

namespace {

// What a query of the extended attributes of fd puts into a buffer it is
// given (a list of names, or a value), read whole however it grows
// meanwhile.  0, or the errno value of a query that failed.
template <typename Query>
int whole_answer(const Query& query, std::string& answer) {
  for (;;) {
    const ssize_t wanted = query(nullptr, 0);
    if (wanted < 0) return errno;
    answer.resize(static_cast<std::size_t>(wanted));
    const ssize_t got = query(answer.data(), answer.size());
    if (got >= 0) {
      answer.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

// The names of the extended attributes of fd, one after another with a
// NUL behind each; none on a filesystem that keeps none.
int attribute_names(int fd, std::string& names) {
  const int e = whole_answer([fd](char* buf, std::size_t n) { return ::flistxattr(fd, buf, n); }, names);
  if (e == ENOTSUP) names.clear();
  return e == ENOTSUP ? 0 : e;
}

std::vector<std::string> split_names(const std::string& names) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < names.size(); at += out.back().size() + 1) out.emplace_back(names.c_str() + at);
  return out;
}

// Gives to the extended attributes of from and no others: on Linux an
// access control list is the attribute system.posix_acl_access, so one
// inherited from the directory goes and the old file's comes.  0, the
// errno value of a query of from that failed, or attributes_not_kept.
int copy_attributes(int from, int to) {
  std::string from_names;
  std::string to_names;
  if (int e = attribute_names(from, from_names); e != 0) return e;
  if (int e = attribute_names(to, to_names); e != 0) return attributes_not_kept;
  const std::vector<std::string> kept = split_names(from_names);
  for (const std::string& name : split_names(to_names)) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end() && ::fremovexattr(to, name.c_str()) != 0) {
      return attributes_not_kept;
    }
  }
  for (const std::string& name : kept) {
    std::string value;
    const int e = whole_answer(
        [&](char* buf, std::size_t n) { return ::fgetxattr(from, name.c_str(), buf, n); }, value);
    if (e == ENODATA) continue;  // removed since the list was read
    if (e != 0) return e;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return attributes_not_kept;
  }
  return 0;
}

// Gives fd the owner and group of old where this user may set them, else
// the group alone, else neither (the file keeps this user's, as a new one
// would).  Only a change refused for want of the right is passed over:
// any other failure leaves the file with an owner the old one did not
// have, and gives its errno value.
int keep_owner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return 0;
  if (errno != EPERM) return errno;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 || errno == EPERM) return 0;
  return errno;
}

}  // namespace

int replace_own(const Held_dir& dir, const std::string& from, const File_id& expected_id, const std::string& to,
                const std::function<void()>& last_check, const std::function<void()>& let_go) {
  const int at = fd_of(dir.fd_);
  Handle old_fd(::openat(at, to.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!old_fd.is_open()) return errno;
  struct stat old;
  if (::fstat(fd_of(old_fd), &old) != 0) return errno;
  Handle fd(::openat(at, from.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.is_open()) return errno;
  struct stat st;
  if (::fstat(fd_of(fd), &st) != 0) return errno;
  if (id_of(st) != expected_id) return other_file;
  if (::fsync(fd_of(fd)) != 0) return errno;
  // The owner and group, then the extended attributes, before the
  // permission bits: without the access control list, the bits would give
  // its mask to the group.
  if (int e = keep_owner(fd_of(fd), old); e != 0) return e;
  if (int e = copy_attributes(fd_of(old_fd), fd_of(fd)); e != 0) return e;
  if (::fchmod(fd_of(fd), old.st_mode & 07777) != 0) return errno;
  last_check();
  if (::renameat(at, from.c_str(), at, to.c_str()) != 0) return errno;
  let_go();
  Handle synced(::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!synced.is_open()) return errno;
  return ::fsync(fd_of(synced)) == 0 ? 0 : errno;
}

namespace {

// The process's umask, set back at once: no other thread of the process
// creates files, so none sees it cleared meanwhile.
mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A rename that may not replace, else where the filesystem refuses that
// kind of rename a link, which fails on an existing name too, and the
// unlink of the old name.
int rename_no_replace(int at, const std::string& from, const std::string& to) {
  if (::renameat2(at, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::linkat(at, from.c_str(), at, to.c_str(), 0) != 0) return errno;
  return ::unlinkat(at, from.c_str(), 0) == 0 ? 0 : own_name_kept;
}

}  // namespace

int place_own(const Held_dir& dir, const std::string& from, const File_id& expected_id, const std::string& to) {
  const int at = fd_of(dir.fd_);
  Handle fd(::openat(at, from.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.is_open()) return errno;
  struct stat st;
  if (::fstat(fd_of(fd), &st) != 0) return errno;
  if (id_of(st) != expected_id) return other_file;
  if (::fchmod(fd_of(fd), 0666 & ~current_umask()) != 0) return errno;
  if (::fsync(fd_of(fd)) != 0) return errno;
  const int placed = rename_no_replace(at, from, to);
  if (placed != 0 && placed != own_name_kept) return placed;
  Handle synced(::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!synced.is_open()) return errno;
  return ::fsync(fd_of(synced)) == 0 ? placed : errno;
}

void Own_claim::release() { fd_.close(); }

namespace {

// Rounds in a row that may find the file opened without a link before the
// claim gives up: a file deleted just as it was opened is opened again at
// once, but a filesystem that reports no links never gives one.
constexpr int claim_rounds = 8;

// name with the case of every ASCII letter turned.
std::string other_case(const std::string& name) {
  std::string turned = name;
  for (char& c : turned) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return turned;
}

// Whether the directory entry that opened the file st as name is stored
// as name.  Where the name in another letter case reaches another file or
// none, the directory keeps names apart by case and the name is the one
// stored; where it reaches the same file, the directory folds case, and
// its listing tells the stored name.  A listing that cannot be read tells
// nothing, and the file is not taken.
bool stored_as_given(int dir, const std::string& name, const struct stat& st) {
  struct stat turned;
  if (::fstatat(dir, other_case(name).c_str(), &turned, AT_SYMLINK_NOFOLLOW) != 0 || id_of(turned) != id_of(st)) {
    return true;
  }
  int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(listing), ::closedir);
  if (!d) {
    ::close(listing);
    return false;
  }
  while (struct dirent* e = ::readdir(d.get())) {
    if (name == e->d_name) return true;
  }
  return false;
}

// Opens name in dir as a file to claim: made new where the name is free,
// else the file there, never through a symbolic link.
int open_to_claim(int dir, const std::string& name, Handle& out) {
  constexpr int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  // Readable by this user alone: the file may come to hold a list's whole
  // text (--init), which it must show to no one the list keeps out.
  Handle fd(::openat(dir, name.c_str(), flags | O_CREAT | O_EXCL, 0600));
  bool made = fd.is_open();
  if (!made && errno != EEXIST) return errno;
  if (!made) fd = Handle(::openat(dir, name.c_str(), flags));
  if (!fd.is_open()) return errno;
  struct stat st;
  if (::fstat(fd_of(fd), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
  if (!made && !stored_as_given(dir, name, st)) return EEXIST;
  out = std::move(fd);
  return 0;
}

}  // namespace

int may_claim(const Held_dir& dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(fd_of(dir.fd_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  return S_ISREG(st.st_mode) && may_take(st) && stored_as_given(fd_of(dir.fd_), name, st) ? 0 : EEXIST;
}

// The lock is on the file itself, so claiming it needs no listing of its
// directory, only the right to create the file there.  The holder of a
// claim deletes the file before it lets go, so a claim granted after a
// wait may hold a file that no name reaches any more.
int Own_claim::acquire(const Held_dir& dir, const std::string& name, const On_wait& on_wait) {
  release();
  const int at = fd_of(dir.fd_);
  for (int lost = 0; lost < claim_rounds; ++lost) {
    Handle fd;
    if (int e = open_to_claim(at, name, fd); e != 0) {
      // Deleted between the two opens: the name is free again.
      if (e == ENOENT) continue;
      return e;
    }
    struct stat st;
    if (::fstat(fd_of(fd), &st) != 0) return errno;
    // Deleted since it was opened: its holder's run has ended.
    if (st.st_nlink == 0) continue;
    // A file that is not ours is refused before it is waited for.
    if (!may_take(st)) return EEXIST;
    bool waited = false;
    auto waiting = [&] {
      waited = true;
      if (on_wait) on_wait();
    };
    if (int e = lock_fd(fd_of(fd), LOCK_EX, waiting); e != 0) return e;
    struct stat named;
    const bool found = ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found && !names_nothing(errno)) return errno;
    // The file may have gained a link while we waited.
    if (::fstat(fd_of(fd), &st) != 0) return errno;
    if (!found || id_of(named) != id_of(st) || st.st_nlink == 0) {
      // Let go by a holder that deleted it: a turn taken, not a round lost.
      if (waited) lost = -1;
      continue;
    }
    if (!may_take(st)) return EEXIST;
    // One left behind is made this user's alone, as a new one is, where
    // the filesystem keeps such bits (vfat may refuse them, and the claim
    // stands all the same).
    if ((st.st_mode & 077) != 0) {
      [[maybe_unused]] const int kept = ::fchmod(fd_of(fd), st.st_mode & 07700);
    }
    fd_ = std::move(fd);
    id_ = id_of(st);
    return 0;
  }
  return unclaimable;
}

void File_lock::release() { fd_.close(); }


int File_lock::acquire(const File& file, Lock_mode mode, const On_wait& on_wait) {
  release();
  // A lock of its own on the same open file outlives the file's handle.
  Handle fd(::fcntl(fd_of(file.fd_), F_DUPFD_CLOEXEC, 0));
  if (!fd.is_open()) return errno;
  if (int e = lock_fd(fd_of(fd), mode == Lock_mode::shared ? LOCK_SH : LOCK_EX, on_wait); e != 0) return e;
  fd_ = std::move(fd);
  return 0;
}

int File_lock::state(File_state& state) const {
  struct stat st;
  if (::fstat(fd_of(fd_), &st) != 0) return errno;
  state = state_from(st);
  return 0;
}

std::optional<std::string> error_text(int error) {
  const char* text = ::strerrordesc_np(error);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

namespace {

// The error of a stream call that failed, with errno cleared before it:
// a stream need not set errno.
int stream_error() { return errno != 0 ? errno : EIO; }

}  // namespace

int write_stream(std::FILE* stream, std::string_view bytes) {
  errno = 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 0 : stream_error();
}

int flush_stream(std::FILE* stream) {
  errno = 0;
  return std::fflush(stream) == 0 ? 0 : stream_error();
}

bool can_redraw(std::FILE* stream) {
  // A terminal that names no type, or the type "dumb", may not know the
  // sequences and would show them as text.
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  return ::isatty(::fileno(stream)) == 1;
}

void clear_screen(std::FILE* stream) {
  if (can_redraw(stream)) std::fputs("\x1b[H\x1b[2J", stream);
}

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

void prefer_large_pages(void* start, std::size_t bytes) {
  // Below a few large pages (2 MiB each) there is little to gain.
  constexpr std::size_t worth_it = 4 * 1024 * 1024;
  if (bytes < worth_it) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(page - 1);
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

unsigned processors_available() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) {
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
  }
  return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
}

std::optional<std::string> table_root(std::string_view text) {
  if (text.empty() || text[0] != '/') return std::nullopt;
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

namespace {

void* run_body(void* body) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  try {
    (*owned)();
  } catch (...) {
    std::terminate();
  }
  return nullptr;
}

}  // namespace

void Thread::start(std::unique_ptr<Body> body) {
  pthread_attr_t attr;
  int e = ::pthread_attr_init(&attr);
  if (e != 0) throw std::system_error(e, std::generic_category());
  e = ::pthread_attr_setstacksize(&attr, thread_stack_bytes);
  pthread_t id;
  if (e == 0) e = ::pthread_create(&id, &attr, run_body, body.get());
  ::pthread_attr_destroy(&attr);
  if (e != 0) throw std::system_error(e, std::generic_category());
  body.release();
  id_ = static_cast<std::uintptr_t>(id);
  running_ = true;
}

void Thread::join() {
  ::pthread_join(static_cast<pthread_t>(id_), nullptr);
  running_ = false;
}

std::uint32_t native_drives() { return 0; }

std::optional<std::string> tree_root() { return "/"; }

std::string shown_path(std::string path) { return path; }

const Help_text& help_text() {
  static const Help_text text{
      // A path without a drive letter is a host path (see tree_root).
      "LIST and DIR are host paths, or DOS paths with a drive letter such as\n"
      "'C:\\LISTS\\FILES.LST'.\n",
      "  QUORVEX_DRIVES  the host directory of each drive letter, as\n"
      "                  LETTER=/absolute/dir entries separated by ';' (default C=/)\n",
      "Full documentation: man quorvex\n"};
  return text;
}

}  // namespace dos::host
