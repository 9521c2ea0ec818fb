#include "tests/status_log.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace {

std::atomic<bool> logging{false};
std::mutex log_mutex;
std::vector<std::string> logged;

using Fstatat = int (*)(int, const char*, struct stat*, int);

int ask_library(const char* symbol, int dir, const char* name, struct stat* st, int flags) {
  static const auto real = reinterpret_cast<Fstatat>(::dlsym(RTLD_NEXT, symbol));
  if (flags == 0 && logging.load()) {
    std::lock_guard<std::mutex> lock(log_mutex);
    logged.emplace_back(name);
  }
  return real(dir, name, st, flags);
}

}  // namespace

// The program's own calls reach these in place of the C library's: the
// test program is linked with them, and they hand each call on.
extern "C" int fstatat(int dir, const char* name, struct stat* st, int flags) noexcept {
  return ask_library("fstatat", dir, name, st, flags);
}
extern "C" int fstatat64(int dir, const char* name, struct stat64* st, int flags) noexcept {
  return ask_library("fstatat64", dir, name, reinterpret_cast<struct stat*>(st), flags);
}

namespace qtest {

Status_log::Status_log() {
  if (logging.exchange(true)) throw std::logic_error("one status log at a time");
  take();
}

Status_log::~Status_log() { logging = false; }

std::vector<std::string> Status_log::take() {
  std::lock_guard<std::mutex> lock(log_mutex);
  std::vector<std::string> names;
  names.swap(logged);
  return names;
}

}  // namespace qtest
