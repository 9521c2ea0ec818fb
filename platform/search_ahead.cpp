#include "platform/search_ahead.h"

#include <chrono>
#include <system_error>

namespace dos {
namespace {

// Sleeping pool threads are woken when this many queued searches wait for
// a thread, not at every search queued: waking costs system calls, and a
// woken thread then has enough to do to be worth it.
constexpr std::uint64_t wake_backlog = 128;

// How long the asker waits for a search that a pool thread has started
// before making it itself: a little longer than a status query of a file
// in the cache takes.
constexpr auto patience = std::chrono::microseconds(50);

}  // namespace

Search_ahead::Search_ahead(unsigned threads, std::size_t room) : jobs_(room), threads_wanted_(threads) {}

Search_ahead::~Search_ahead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// A pool that cannot have all its threads works with those it has: the
// asker answers whatever no pool thread has started.
void Search_ahead::start() {
  try {
    while (threads_.size() < threads_wanted_) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
  }
  threads_wanted_ = 0;
}

bool Search_ahead::expect(const Dir_index& index, std::string_view pattern) {
  if (threads_wanted_ > 0) start();
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_ == jobs_.size()) return false;
  Job& job = jobs_[tail % jobs_.size()];
  // A thread may still be at a search the asker answered itself.
  if (job.taken_early) wait_for(job);
  job.index = &index;
  job.pattern.assign(pattern);
  job.failure = nullptr;
  job.taken_early = false;
  job.done.store(false, std::memory_order_relaxed);
  tail_.store(tail + 1);
  if (tail + 1 - next_.load() >= wake_backlog) wake_all();
  return true;
}

// A waking that a sleeper misses costs only time: the next search queued
// wakes it, and the asker answers what nobody has started.
void Search_ahead::wake_all() {
  if (sleepers_.load() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (sleepers_ == 0) return;
  sleepers_ = 0;
  ++wakings_;
  work_cv_.notify_all();
}

bool Search_ahead::claim(std::uint64_t& job) {
  std::uint64_t n = next_.load();
  while (n < tail_.load()) {
    if (next_.compare_exchange_weak(n, n + 1)) {
      job = n;
      return true;
    }
  }
  return false;
}

void Search_ahead::work() {
  for (;;) {
    std::uint64_t n;
    if (claim(n)) {
      answer(jobs_[n % jobs_.size()]);
      continue;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return;
    ++sleepers_;
    const std::uint64_t seen = wakings_;
    work_cv_.wait(lock, [&] { return stopping_.load() || wakings_ != seen; });
    if (stopping_) return;
  }
}

void Search_ahead::answer(Job& job) {
  try {
    job.error = job.index->find(job.pattern, job.found);
  } catch (...) {
    job.failure = std::current_exception();
  }
  job.done.store(true);
  if (asker_waiting_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_cv_.notify_one();
  }
}

void Search_ahead::wait_for(const Job& job) {
  if (job.done.load()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  asker_waiting_ = true;
  done_cv_.wait(lock, [&job] { return job.done.load(); });
  asker_waiting_ = false;
}

// Answers search n into out at once, if no pool thread has answered it
// yet: the asker makes it itself when no thread has started it, or when
// the thread that has is slow.  False when the pool's answer is there.
bool Search_ahead::answer_now(std::uint64_t n, std::vector<Dir_index::Match>& out, int& error) {
  Job& job = jobs_[n % jobs_.size()];
  if (job.done.load()) return false;
  std::uint64_t unstarted = n;
  if (next_.compare_exchange_strong(unstarted, n + 1)) {
    // The pool has fallen behind, or slept through a short queue.
    wake_all();
  } else {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < give_up) {
      if (job.done.load()) return false;
    }
    job.taken_early = true;
  }
  error = job.index->find(job.pattern, out);
  return true;
}

// Search n will not be taken: no thread is to start it, and one that has
// may still be at it when its place is next wanted.
void Search_ahead::give_up(std::uint64_t n) {
  std::uint64_t unstarted = n;
  if (!next_.compare_exchange_strong(unstarted, n + 1)) jobs_[n % jobs_.size()].taken_early = true;
}

bool Search_ahead::take(const Dir_index& index, std::string_view pattern, std::vector<Dir_index::Match>& out,
                        int& error) {
  while (head_ < tail_.load(std::memory_order_relaxed)) {
    Job& job = jobs_[head_ % jobs_.size()];
    const std::uint64_t n = head_++;
    if (job.index != &index || job.pattern != pattern) {
      give_up(n);
      continue;
    }
    if (answer_now(n, out, error)) return true;
    if (job.failure) std::rethrow_exception(job.failure);
    out.swap(job.found);
    error = job.error;
    return true;
  }
  return false;
}

}  // namespace dos
