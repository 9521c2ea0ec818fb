// Text streams, deletion and locks on files named by DOS paths.
#include <cerrno>
#include <cstring>

#include "platform/system.h"

namespace dos {

// Only these three spellings are taken; any other mode gives EINVAL before the path is looked at.
std::unique_ptr<Stream> System::fopen(const std::string& path, const char* mode) {
  host::Access access;
  if (std::strcmp(mode, "r") == 0) {
    access = host::Access::read;
  } else if (std::strcmp(mode, "r+") == 0) {
    access = host::Access::update;
  } else if (std::strcmp(mode, "w+") == 0) {
    access = host::Access::create;
  } else {
    fail(EINVAL);
    return nullptr;
  }
  return open_stream(path, access);
}

std::unique_ptr<Stream> System::open_stream(const std::string& path, host::Access access) {
  std::optional<Resolved> r = resolve(path);
  if (!r) return nullptr;
  host::File file;
  if (int e = file.open(r->host_path, access); e != 0) {
    fail(e);
    return nullptr;
  }
  // Of the five kinds of access only read and read_own leave the stream read-only; update, create
  // and renew may write.
  bool writable = access != host::Access::read && access != host::Access::read_own;
  return std::make_unique<Stream>(std::move(file), true, writable, &faults_);
}

// Opens the parent directory of path as held_ and returns the last component. The methods that
// take a bare name (fopen_held, claim_own, reopen_own, remove_own and the like) look it up in
// held_, so this has to succeed before them. Later calls then stay in that directory even if its
// path comes to mean another one.
std::optional<std::string> System::hold_dir_of(const std::string& path) {
  std::optional<Resolved> r = resolve(path);
  if (!r) return std::nullopt;
  // A drive's root has no last component to return, and the size less one below would wrap around.
  if (r->parts.empty()) {
    fail(EISDIR);
    return std::nullopt;
  }
  const std::string dir = host_path_of(r->drive, r->parts, r->parts.size() - 1);
  if (int e = held_.open(dir); e != 0) {
    fail(e);
    return std::nullopt;
  }
  // Set only once the open succeeded; claim_own and treat_as_own record it beside each file's id.
  held_host_dir_ = dir;
  return r->parts.back();
}

std::unique_ptr<Stream> System::fopen_held(const std::string& name, const char* mode) {
  if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "r+") != 0) {
    fail(EINVAL);
    return nullptr;
  }
  // Only "r" and "r+" get this far, so mode[1] is either the terminator or "+".
  return open_held(name, mode[1] == '+' ? host::Access::update : host::Access::read);
}

// The id matters for read_own and renew only: if the name reaches another file by then, the open
// fails with other_file and that file is untouched.
std::unique_ptr<Stream> System::open_held(const std::string& name, host::Access access, const host::File_id& expected_id) {
  host::File file;
  if (int e = file.open(held_, name, access, expected_id); e != 0) {
    fail(e);
    return nullptr;
  }
  bool writable = access != host::Access::read && access != host::Access::read_own;
  return std::make_unique<Stream>(std::move(file), true, writable, &faults_);
}

std::optional<host::Own_claim> System::claim_own(const std::string& name, const host::On_wait& on_wait) {
  host::Own_claim claim;
  if (int e = claim.acquire(held_, name, on_wait); e != 0) {
    fail(e);
    return std::nullopt;
  }
  // The entry stays in own_files_ after the claim itself is gone, until replace_with_own or
  // place_own gives the file its final name.
  own_files_.push_back({claim.id(), held_host_dir_});
  return claim;
}

// Records a file as the run's own without claiming or locking it. A failure gives nothing and does
// not set the error code here.
std::optional<host::File_id> System::treat_as_own(const std::string& name) {
  host::File file;
  host::File_state state;
  // The order matters: may_claim also accepts a name with no file, which the open then turns down,
  // and a file of another user or with several links is never opened.
  if (host::may_claim(held_, name) != 0 || file.open(held_, name, host::Access::read) != 0 || file.state(state) != 0) {
    return std::nullopt;
  }
  own_files_.push_back({state.id, held_host_dir_});
  return state.id;
}

std::unique_ptr<Stream> System::reopen_own(const std::string& name, const char* mode, const host::File_id& id) {
  if (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "w+") != 0) {
    fail(EINVAL);
    return nullptr;
  }
  // Neither access creates a file, so "w+" here empties the file that id names and fails if it is
  // gone.
  return open_held(name, mode[0] == 'r' ? host::Access::read_own : host::Access::renew, id);
}

int System::remove_own(const std::string& name, const host::File_id& id) {
  if (int e = host::remove_own(held_, name, id); e != 0) return fail(e);
  return 0;
}

int System::may_write(const std::string& path) {
  std::optional<Resolved> r = resolve(path);
  if (!r) return -1;
  if (int e = host::may_write(r->host_path); e != 0) return fail(e);
  return 0;
}

int System::may_claim_own(const std::string& name) {
  if (int e = host::may_claim(held_, name); e != 0) return fail(e);
  return 0;
}

std::optional<std::uint64_t> System::link_count(const std::string& path) {
  std::optional<Resolved> r = resolve(path);
  if (!r) return std::nullopt;
  std::uint64_t links = 0;
  if (int e = host::link_count(r->host_path, links); e != 0) {
    fail(e);
    return std::nullopt;
  }
  return links;
}

bool System::is_symlink(const std::string& path) {
  std::optional<Resolved> r = resolve(path);
  return r && host::is_symlink(r->host_path);
}

// On failure the file keeps its entry in own_files_, since it still stands under its own name. If
// last_check throws, the exception passes through and the entry stays too.
int System::replace_with_own(const std::string& own_name, const host::File_id& id, const std::string& name,
                             const std::function<void()>& last_check, const std::function<void()>& let_go) {
  if (int e = host::replace_own(held_, own_name, id, name, last_check, let_go); e != 0) return fail(e);
  std::erase_if(own_files_, [&id](const Own_file& f) { return f.id == id; });
  return 0;
}

int System::place_own(const std::string& own_name, const host::File_id& id, const std::string& name) {
  const int e = host::place_own(held_, own_name, id, name);
  // With own_name_kept the file already has its new name, so it is no longer listed as own, but
  // the caller still gets -1 and that error because the old name remains.
  if (e != 0 && e != host::own_name_kept) return fail(e);
  std::erase_if(own_files_, [&id](const Own_file& f) { return f.id == id; });
  return e == 0 ? 0 : fail(e);
}

std::optional<host::File_state> System::state_of(const std::string& path) {
  std::optional<Resolved> r = resolve(path);
  if (!r) return std::nullopt;
  host::File_state state;
  if (int e = host::state_of(r->host_path, state); e != 0) {
    fail(e);
    return std::nullopt;
  }
  return state;
}

int System::remove(const std::string& path) {
  std::optional<Resolved> r = resolve(path);
  if (!r) return -1;
  if (int e = host::remove_file(r->host_path); e != 0) return fail(e);
  return 0;
}

bool System::same_file(const std::string& a, const std::string& b) {
  std::optional<host::File_state> sa = state_of(a);
  std::optional<host::File_state> sb = state_of(b);
  // Compares device and inode rather than path text, so two hard links to one file match. If
  // either query fails the answer is false.
  return sa && sb && sa->id == sb->id;
}

// The lock lives in the object returned, so a caller that drops the result lets the lock go at
// once.
std::optional<host::File_lock> System::lock_file(const Stream& stream, host::Lock_mode mode,
                                                 const host::On_wait& on_wait) {
  host::File_lock lock;
  if (int e = lock.acquire(stream.file(), mode, on_wait); e != 0) {
    fail(e);
    return std::nullopt;
  }
  return lock;
}

}  // namespace dos
