// The filesystem seam: every call this program makes to the operating
// system's filesystem goes through these declarations (host_process.h has
// the rest of what it asks of the host).  host_posix.cpp implements
// them for Linux, host_win32.cpp for Windows, with the same contract.
// Paths here are host paths with "/" between components ("C:/DIR/NAME" or
// "//server/share/NAME" on Windows), names in UTF-8.
//
// One error convention: a call that can fail returns 0 or the errno value
// of its failure, and puts what it finds into the object its last
// parameter names; after a failure that object tells nothing.  A status
// query that finds nothing because the path names nothing (ENOENT,
// ENOTDIR, or ELOOP for a dangling or looping link) is no failure: it
// returns 0 and reports a missing file.  Any other failure is an error of
// its own, which the caller must not take for a missing file.  Calls that
// cannot fail (join, name_on_disk, is_symlink, native_drives, table_root,
// which only reads text) return their answer.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dos::host {

enum class File_kind { missing, file, directory, other };

// Whether a failure says only that the path names nothing.
inline bool names_nothing(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// Which host file a name or handle reaches.
struct File_id {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const File_id&) const = default;
};

struct Status {
  File_kind kind = File_kind::missing;
  std::uint64_t size = 0;
  File_id id;  // all zero where the host's answer tells none
};

// A file's identity with what shows that its content changed.  The
// modification time can be set back to what it was by whoever may write
// the file; the status change time is the host's own (on Windows, the
// change time that the filesystem keeps), which every write and every
// setting of the modification time moves on.
struct File_state {
  File_id id;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  bool operator==(const File_state&) const = default;
};

// What a status query that failed with this errno value returns, with
// status made that of a missing file.
inline int failed_status(int error, Status& status) {
  status = Status{};
  return names_nothing(error) ? 0 : error;
}

// What a directory listing says of an entry without a further query.
enum class Hint { file, directory, other, unknown };

// A host path for name inside directory dir.
std::string join(const std::string& dir, const std::string& name);
// The last component of an existing path spelled as the filesystem stores
// it: on a host that opens a name in any letter case, the spelling given
// is not necessarily the stored one.
std::string name_on_disk(const std::string& path);

// Status of a path, following symbolic links.
int status(const std::string& path, Status& status);
bool is_symlink(const std::string& path);
// The number of hard links of the file at path, following symbolic links.
int link_count(const std::string& path, std::uint64_t& links);
// State of a path, following symbolic links.
int state_of(const std::string& path, File_state& state);

// The canonical form of an existing directory; ENOTDIR for a path that
// names something else.
int canonical_dir(const std::string& path, std::string& canonical);
// Whether this process may reach the entries of a directory by their
// names (may_search), or list the directory as well (may_list): 0 or an
// errno value.
int may_search(const std::string& dir);
int may_list(const std::string& dir);
// Whether this process may write the file at path, or create files in
// the directory at path, told by an access check that opens nothing for
// writing: 0 or an errno value.
int may_write(const std::string& path);
int working_dir(std::string& dir);

// A host file handle owned by one object, closed when that goes.  It
// holds a file descriptor, or a Windows HANDLE; -1 is none.
class Handle {
 public:
  Handle() = default;
  explicit Handle(std::intptr_t fd) : fd_(fd) {}
  ~Handle() { close(); }
  Handle(Handle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  std::intptr_t get() const { return fd_; }
  bool is_open() const { return fd_ != -1; }
  // Closes it now; returns 0 or an errno value.
  int close();

 private:
  std::intptr_t fd_ = -1;
};

// An open directory: listed once, then queried by entry name.
class Dir {
 public:
  explicit Dir(const std::string& path);

  bool is_open() const { return fd_.is_open(); }
  // 0, or the errno value with which opening the directory failed.
  int error() const { return error_; }
  // Calls fn for every entry but "." and ".."; returns 0, or the errno
  // value of an open or a listing that failed, maybe part-way.
  int each(const std::function<void(std::string_view, Hint)>& fn) const;
  // As each, the same entries in the same order, read by up to parts
  // threads at once where the host can start a listing part-way, at a
  // place of its choosing: on Linux, an ext2, ext3 or ext4 directory
  // whose places in a listing are hashes of its names.  fn is called on
  // the caller's thread; what it throws is thrown again once the threads
  // are done.  Nothing, fn never called, where the host cannot, and
  // with parts below 2: the caller then lists with each.
  std::optional<int> each_in_parts(unsigned parts, const std::function<void(std::string_view, Hint)>& fn) const;
  // The bytes the directory itself takes, as its status tells them: on
  // most filesystems some tens of bytes an entry, on some nothing to go
  // by; 0 where the host tells none.
  std::uint64_t own_size() const;
  // Status of one entry, following symbolic links.  Safe to call from
  // several threads at once, as are the three below.
  int status_of(std::string_view name, Status& status) const;
  // status_of of each of names, into the status and the error of the same
  // place.  statuses and errors hold as many as names.  On Linux the
  // queries come one after another from one shallow loop: a return made
  // after a system call costs more the deeper its call was made.  Another
  // host may just ask status_of for each.
  void status_each(std::span<const std::string_view> names, std::span<Status> statuses,
                   std::span<int> errors) const;
  // State of one entry, following symbolic links.
  int state_of(std::string_view name, File_state& state) const;
  // Whether another open file holds a claim (see Own_claim) on the entry
  // of this name, which this process has no claim of its own on.  Asked
  // with a shared lock on a descriptor open for reading only, so a file
  // that may only be read is asked too; one that may not be read, or is
  // gone, tells nothing and is taken as unclaimed.  On Windows the answer
  // holds within one session, as the claims do.  The file unclaimed is
  // never taken as claimed: a file this process holds locked (the list a
  // run works on), reached by another name, is no other's claim.  One
  // whose status cannot be queried is asked of its lock all the same.
  bool claimed_elsewhere(std::string_view name, const File_id& unclaimed) const;

 private:
  Handle fd_;
#ifdef _WIN32
  std::string path_;  // Windows lists a directory by a pattern, not a handle
#endif
  int error_ = 0;
};

// The error of an open whose path reaches another file than the one it
// expected; no host call gives this number.
inline constexpr int other_file = -2;
// The error of a claim that found the file it opened without a link,
// round after round, as on a filesystem that reports no link count; no
// host call gives this number either.
inline constexpr int unclaimable = -3;
// The error of a placing that gave the file its new name by a link but
// could not remove the old one: the file is under both names.
inline constexpr int own_name_kept = -4;
// The error of a replace whose new file could not be given the extended
// attributes of the file it was to replace (an access control list is
// one): a copy without them could give access the old file denied.
inline constexpr int attributes_not_kept = -5;

// A directory held by a handle, whatever later becomes of the path it was
// opened by (renamed, or swapped for a symbolic link to another
// directory): files are opened, claimed and deleted by their names in
// it.  Holding it takes the right to search the directory, not to list
// it.
class Held_dir {
 public:
  // Returns 0 or an errno value, ENOTDIR for anything but a directory.
  int open(const std::string& path);
  bool is_open() const { return fd_.is_open(); }

 private:
  friend class File;
  friend class Own_claim;
  friend int remove_own(const Held_dir& dir, const std::string& name, const File_id& expected_id);
  friend int replace_own(const Held_dir& dir, const std::string& from, const File_id& expected_id,
                         const std::string& to, const std::function<void()>& last_check,
                         const std::function<void()>& let_go);
  friend int place_own(const Held_dir& dir, const std::string& from, const File_id& expected_id,
                       const std::string& to);
  friend int may_claim(const Held_dir& dir, const std::string& name);
  Handle fd_;
};

// Whether an Own_claim of the entry name of dir would be granted: 0 when
// no file is there or it is a regular file with one link owned by the
// process's user and stored under that name, EEXIST for anything else (a
// symbolic link is not followed), or the errno value of a query that
// failed.  Nothing is created or opened for writing.
int may_claim(const Held_dir& dir, const std::string& name);

// create makes a file of the process's own: it never follows a symbolic
// link in the last component, and it empties an existing file only when
// that is a regular file with one link owned by the process's user
// (EEXIST otherwise, the file untouched).  renew empties the file that
// expected_id names, and read_own reads it; neither creates anything, and a
// path that reaches another file gives other_file, the file untouched.
enum class Access { read, update, create, read_own, renew };

// A file opened for positioned reads and writes.
class File {
 public:
  // Opens path; returns 0 or an errno value.  Only regular files are
  // opened: a directory gives EISDIR, any other kind ENXIO at once.
  // expected_id is for read_own and renew.
  int open(const std::string& path, Access access, const File_id& expected_id = {});
  // The same for a name in a held directory.
  int open(const Held_dir& dir, const std::string& name, Access access, const File_id& expected_id = {});
  bool is_open() const { return fd_.is_open(); }
  // Reads at most n bytes at offset into buf; got is how many, 0 at the
  // end of the file.
  int read_at(std::uint64_t offset, char* buf, std::size_t n, std::size_t& got) const;
  // Writes all n bytes at offset, or fails (ENOSPC where the host takes
  // none of what is left).
  int write_at(std::uint64_t offset, const char* buf, std::size_t n) const;
  // The length in bytes.
  int size(std::uint64_t& size) const;
  // Cuts the file to length bytes; returns 0 or an errno value.
  int truncate(std::uint64_t length) const;
  int state(File_state& state) const;
  // Returns 0 or an errno value.
  int close();

 private:
  friend class File_lock;
  Handle fd_;
};

// Deletes a file (not a directory); returns 0 or an errno value.
int remove_file(const std::string& path);
// Deletes the entry name of a held directory if it is the file expected_id,
// never following a symbolic link; returns 0 or an errno value,
// other_file when the name reaches another file, which stays.
int remove_own(const Held_dir& dir, const std::string& name, const File_id& expected_id);
// Puts the entry from of a held directory, if it is the file expected_id,
// in place of the entry to, under to's name, so that a crash leaves the
// one or the other whole: from's data reach the disk first; on Linux it
// takes to's owner and group where the process may set them (a change
// refused for want of the right is passed over, any other failure fails
// the replace), then to's extended attributes, its access control list
// among them, and only those (attributes_not_kept when one cannot be set
// or cleared), then to's permission bits, is renamed over it and the directory is synced;
// on Windows ReplaceFileW keeps to's attributes, security and named
// streams, and fails with EBUSY while another program has to open.
// last_check is called once from is ready, just before to is let go and
// replaced: what it throws leaves both files under their own names.
// let_go closes what the process holds of to, its lock included: on
// Linux once from has taken its name, so that a run waiting for to's lock
// wakes to find the new file there; on Windows, which replaces no file
// held open, just before.  Returns 0 or an errno value, other_file when
// from reaches another file.
int replace_own(const Held_dir& dir, const std::string& from, const File_id& expected_id, const std::string& to,
                const std::function<void()>& last_check, const std::function<void()>& let_go);

// Gives the entry from of a held directory, if it is the file
// expected_id, the name to where that name is free, never replacing what
// is there: EEXIST then, from as it was.  The file gets the permission
// bits a new file gets (on Linux 0666 less the umask) and its data reach
// the disk before it takes the name, so that a crash leaves no half file
// under to.  On Linux by a rename that refuses to replace, or where the
// filesystem has none, a link and an unlink of from; on Windows by a move
// without replacement.  Returns 0 or an errno value, other_file when from
// reaches another file, own_name_kept when the file took the name to but
// from could not be unlinked.
int place_own(const Held_dir& dir, const std::string& from, const File_id& expected_id, const std::string& to);

enum class Lock_mode { shared, exclusive };

// Called once, before waiting, when a lock is not granted at once.
using On_wait = std::function<void()>;

// A file of the process's own claimed for its use, held until destroyed:
// every other claim of the same file waits until this one goes.  The file
// is created where its name is free, never through a symbolic link; an
// existing one is taken only when it is a regular file with one link
// owned by the process's user, stored under the very name given (in a
// directory that folds letter case, "TEMP.TMP" also opens a "temp.tmp"),
// and is left as it is.  (On Windows a claim binds every other claim in
// the same directory.)
class Own_claim {
 public:
  Own_claim() = default;
  Own_claim(Own_claim&&) noexcept = default;
  Own_claim& operator=(Own_claim&& other) noexcept {
    if (this != &other) {
      release();
      fd_ = std::move(other.fd_);
      id_ = other.id_;
    }
    return *this;
  }
  ~Own_claim() { release(); }

  // Waits for the claim on the entry name of dir, calling on_wait first
  // whenever it is not granted at once.  Once granted, the name still
  // reaches the file claimed: a file that another claim's holder deleted
  // meanwhile is let go and the name taken again.  Returns 0 or an errno
  // value, EEXIST for a file that may not be taken, which stays
  // untouched, and unclaimable when a few rounds in a row found the file
  // opened without a link though no other claim was waited for.
  int acquire(const Held_dir& dir, const std::string& name, const On_wait& on_wait = {});
  // The file claimed.
  const File_id& id() const { return id_; }

 private:
  void release();

  Handle fd_;  // the claimed file, locked; on Windows its directory's mutex
  File_id id_;
};

// An advisory lock on an open file, held until destroyed, even when the
// file itself is closed and opened again meanwhile.  Other opens of the
// same file, under any of its names, contend for it.  On NFS an exclusive
// lock is granted only on a file open for writing.
class File_lock {
 public:
  File_lock() = default;
  File_lock(File_lock&&) noexcept = default;
  File_lock& operator=(File_lock&& other) noexcept {
    if (this != &other) {
      release();
      fd_ = std::move(other.fd_);
    }
    return *this;
  }
  ~File_lock() { release(); }

  // Waits for the lock; returns 0 or an errno value.
  int acquire(const File& file, Lock_mode mode, const On_wait& on_wait = {});
  // The state of the file the lock was taken on.
  int state(File_state& state) const;

 private:
  void release();

  Handle fd_;
};

// The host form of a drive root as a drive table writes it, or nothing
// when the text is no absolute host directory: "/dir" on Linux; "C:\dir",
// "C:/dir" or "\\server\share" (either separator) on Windows.
std::optional<std::string> table_root(std::string_view text);
// The host's own drives, bit 0 for A:; 0 on a host without drive letters.
std::uint32_t native_drives();
// The root of the host's one tree of files, "/", on a host without drive
// letters; nothing on a host with them.
std::optional<std::string> tree_root();
// A host path as the host writes it for a person: on Windows with
// backslashes, on Linux as it is.
std::string shown_path(std::string path);

}  // namespace dos::host
