// Text streams, deletion and locks on files named by DOS paths.
#include <cerrno>
#include <cstring>

#include "platform/system.h"

namespace dos {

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
  std::optional<Resolved> r = resolve(path);
  if (!r) return nullptr;
  host::File file;
  if (int e = file.open(r->host_path, access); e != 0) {
    fail(e);
    return nullptr;
  }
  return std::make_unique<Stream>(std::move(file), true, access != host::Access::read, &faults_);
}

int System::remove(const std::string& path) {
  std::optional<Resolved> r = resolve(path);
  if (!r) return -1;
  if (int e = host::remove_file(r->host_path); e != 0) return fail(e);
  return 0;
}

bool System::same_file(const std::string& a, const std::string& b) {
  std::optional<Resolved> ra = resolve(a);
  std::optional<Resolved> rb = resolve(b);
  return ra && rb && host::same_file(ra->host_path, rb->host_path);
}

std::optional<host::Dir_lock> System::lock_dir(const std::string& path) {
  std::optional<Resolved> r = resolve(path);
  if (!r) return std::nullopt;
  host::Dir_lock lock;
  if (int e = lock.acquire(r->host_path); e != 0) {
    fail(e);
    return std::nullopt;
  }
  return lock;
}

}  // namespace dos
