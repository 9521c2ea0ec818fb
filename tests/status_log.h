// The status queries this test program makes by a name in a directory,
// seen where they reach the C library: a test starts a log, lets the
// code under test run and reads the names asked for, in the order the
// queries were made (from any thread).  Queries that do not follow
// symbolic links, and those made while no log is kept, are not logged.
#pragma once

#include <string>
#include <vector>

namespace qtest {

class Status_log {
 public:
  Status_log();
  ~Status_log();
  Status_log(const Status_log&) = delete;
  Status_log& operator=(const Status_log&) = delete;

  // The names asked for so far, and the log emptied.
  std::vector<std::string> take();
};

}  // namespace qtest
