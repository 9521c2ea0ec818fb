// The FUSE test filesystem (tests/fuse/testfs.c) mounted over a host
// directory for one test: a passthrough that can fold letter case, report
// a link count of 0, and wait before each answer, with no kernel caches.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

namespace qtest {

struct Fuse_options {
  bool fold_case = false;   // names looked up ignoring ASCII case, stored as created
  bool nlink_zero = false;  // every file but a directory reports 0 links
  unsigned attr_delay_us = 0;  // wait before each lookup or stat is answered
  unsigned dir_delay_us = 0;   // wait before each directory read is answered
  unsigned max_threads = 0;    // requests served at once; libfuse's default when 0
};

// Why no FUSE filesystem can be mounted here (no libfuse3 in the build, no
// /dev/fuse, no right to open it or to mount), or empty when one can.  The
// first call tries a mount; the answer is kept.
std::string fuse_unavailable();

#define QUORVEX_SKIP_WITHOUT_FUSE()                                                           \
  do {                                                                                        \
    if (std::string why_ = qtest::fuse_unavailable(); !why_.empty()) GTEST_SKIP() << why_; \
  } while (false)

// The test filesystem over source, mounted in a fresh temporary directory
// until the object goes.  Throws std::runtime_error, with the daemon's
// own words, when the mount fails.
class Fuse_mount {
 public:
  Fuse_mount(const std::string& source, const Fuse_options& options);
  ~Fuse_mount();
  Fuse_mount(const Fuse_mount&) = delete;
  Fuse_mount& operator=(const Fuse_mount&) = delete;

  const std::string& path() const { return mount_point_; }

 private:
  void unmount();

  std::string mount_point_;
  std::string log_;
  pid_t daemon_ = -1;
};

}  // namespace qtest
