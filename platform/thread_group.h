// Tasks run on threads of their own, each thread joined when the group
// goes at the latest, and what a task throws thrown again on the thread
// that asks.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/host_thread.h"

namespace dos {

class Thread_group {
 public:
  // Places for tasks 0 to tasks - 1, made at once: a group that failed to
  // grow while starting a thread would end the run, not go on with the
  // threads it has.
  explicit Thread_group(std::size_t tasks) : threads_(tasks), failures_(tasks) {}
  // Sets stopping, then waits for every thread.
  ~Thread_group();
  Thread_group(const Thread_group&) = delete;
  Thread_group& operator=(const Thread_group&) = delete;

  // Starts the task on a thread of its own; false when none starts, the
  // task then being the caller's to run or to leave.
  template <typename Fn>
  bool start(std::size_t task, Fn&& fn) {
    try {
      threads_[task] = host::Thread([this, task, fn = std::forward<Fn>(fn)]() mutable { run(task, fn); });
    } catch (const std::system_error&) {
      return false;
    }
    ++started_;
    return true;
  }
  // Runs the task on the calling thread, what it throws kept as on a
  // thread of its own.
  template <typename Fn>
  void run(std::size_t task, Fn&& fn) noexcept {
    try {
      fn();
    } catch (...) {
      failures_[task] = std::current_exception();
    }
  }
  // Waits for the task's thread, if it has one.
  void join(std::size_t task);
  void join_all();
  // Throws again what the task threw, if it threw; after its join.
  void rethrow(std::size_t task) const;
  // Waits for every thread; then, of the tasks that threw, throws again
  // what the first in task order threw.
  void finish();

  // How many threads have started.
  std::size_t started() const { return started_; }
  // Set once the group goes, before its threads are waited for: a task
  // that reads it can stop early when its caller leaves.
  const std::atomic<bool>& stopping() const { return stopping_; }

 private:
  std::vector<host::Thread> threads_;
  std::vector<std::exception_ptr> failures_;  // each written by its task only
  std::size_t started_ = 0;
  std::atomic<bool> stopping_{false};
};

}  // namespace dos
