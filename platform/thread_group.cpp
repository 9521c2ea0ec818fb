/*
 * Ends a group in order: the destructor raises the stop flag before waiting, and finish waits for
 * every thread before it reads failures_, which a running task may still write.
 */
#include "platform/thread_group.h"

namespace dos {

Thread_group::~Thread_group() {
  stopping_.store(true, std::memory_order_relaxed);
  join_all();
}

void Thread_group::join(std::size_t task) {
  if (threads_[task].joinable()) threads_[task].join();
}

void Thread_group::join_all() {
  for (std::size_t task = 0; task < threads_.size(); ++task) join(task);
}

void Thread_group::rethrow(std::size_t task) const {
  if (failures_[task]) std::rethrow_exception(failures_[task]);
}

void Thread_group::finish() {
  join_all();
  for (std::size_t task = 0; task < failures_.size(); ++task) rethrow(task);
}

}  // namespace dos
