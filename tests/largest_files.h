// Three sparse files of 2^63 - 1 bytes, the largest a file may be, for
// tests of totals past 64 bits: ONE.BIN, TWO.BIN and THREE.BIN.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace qtest {

inline constexpr std::uint64_t largest_file = 9'223'372'036'854'775'807ull;  // 2^63 - 1

// The three files of the largest length in dir, on its own filesystem when that
// does not allow them and a tmpfs can be mounted there; unmounted when
// done.  why_not() says why none could be made.
class Largest_files {
 public:
  explicit Largest_files(const std::string& dir) : dir_(dir) {
    if (make()) return;
    if (::geteuid() != 0) {
      why_not_ = "the filesystem refuses a file of 2^63 - 1 bytes, and mounting a tmpfs needs root";
      return;
    }
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0) {
      why_not_ = std::string("the filesystem refuses a file of 2^63 - 1 bytes, and mounting a tmpfs failed: ") +
                 std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (!make()) why_not_ = "not even a tmpfs allows a file of 2^63 - 1 bytes";
  }
  ~Largest_files() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  Largest_files(const Largest_files&) = delete;
  Largest_files& operator=(const Largest_files&) = delete;

  const std::string& why_not() const { return why_not_; }

 private:
  bool make() const {
    for (const char* name : {"/ONE.BIN", "/TWO.BIN", "/THREE.BIN"}) {
      std::FILE* f = std::fopen((dir_ + name).c_str(), "w");
      if (f == nullptr) return false;
      std::fclose(f);
      if (::truncate((dir_ + name).c_str(), static_cast<off_t>(largest_file)) != 0) return false;
    }
    return true;
  }

  std::string dir_;
  std::string why_not_;
  bool mounted_ = false;
};

}  // namespace qtest
