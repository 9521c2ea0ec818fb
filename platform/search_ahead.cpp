#include "platform/search_ahead.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/wildcard.h"

namespace dos {
namespace {

// Sleeping pool threads are woken when this many queued searches wait for
// a thread, not at every search queued: waking costs system calls, and a
// woken thread then has enough to do to be worth it.
constexpr std::uint64_t wake_backlog = 128;
constexpr std::uint64_t look_every = 16;

// How far ahead the asker fetches the places it will soon write and read:
// a pool thread's last write leaves them in another processor's cache.
constexpr std::uint64_t fetch_distance = 8;

// An answer's room that is kept for the next search in its place: what
// one without wildcards needs.  More, left by one with them, is given back.
constexpr std::size_t keep_room = 4;

void give_back(std::vector<Dir_index::Match>& found) {
  if (found.capacity() > keep_room) std::vector<Dir_index::Match>().swap(found);
}

// A thread times one search in this many (reading the clock costs about
// as much as a tenth of a query answered from memory), or every one
// after a query that waited, where the clock costs nothing beside it; it
// tells its counts to the pool every so many timed queries, so that the
// shared counts are seldom written.
constexpr unsigned time_every = 4;
constexpr std::uint32_t tell_every = 4;

}  // namespace

std::uint64_t Search_ahead::steady_clock_ns() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

Search_ahead::Search_ahead(const Thread_count& count, std::size_t room, Clock clock)
    : jobs_(room), target_(count.start), most_(std::max(count.start, count.most)), clock_(clock) {}

Search_ahead::~Search_ahead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// A pool that cannot have all its threads works with those it has, and
// asks for no more: the asker answers whatever no pool thread has
// started.
void Search_ahead::start() {
  try {
    while (threads() < target_) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    target_ = most_ = threads();
  }
}

// The counts since the last change decide whether the pool grows.
void Search_ahead::review() {
  if (target_ >= most_) return;
  const std::uint64_t timed = timed_.load(std::memory_order_relaxed);
  const std::uint64_t waited = waited_.load(std::memory_order_relaxed);
  const unsigned next = next_thread_count(target_, most_, timed - reviewed_timed_, waited - reviewed_waited_);
  if (next == target_) return;
  target_ = next;
  reviewed_timed_ = timed;
  reviewed_waited_ = waited;
  if (tail_.load(std::memory_order_relaxed) >= start_after) start();
}

bool Search_ahead::queue(const Dir_index& index, std::string_view pattern) {
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (tail + 1 == start_after) start();
  if (tail - head_ == jobs_.size()) return false;
  Queued_search& job = jobs_[tail % jobs_.size()];
  __builtin_prefetch(&jobs_[(tail + fetch_distance) % jobs_.size()], 1);
  // A thread may still be at a search the asker gave up.
  if (job.abandoned) {
    wait_for(job);
    drop(job);
  }
  job.index = &index;
  job.pattern.assign(pattern);
  job.wild.store(has_wildcards(pattern), std::memory_order_relaxed);
  job.failure = nullptr;
  job.abandoned = false;
  job.left = false;
  job.done.store(false, std::memory_order_relaxed);
  tail_.store(tail + 1);
  // Looked at now and then: the count of started searches is the pool's
  // busiest memory.
  if ((tail + 1) % look_every == 0 && tail + 1 - next_.load() >= wake_backlog) wake_all();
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

// A search with wildcards is claimed only while no other one is made
// ahead; else it is left to the asker, and the next search claimed.
bool Search_ahead::claim(std::uint64_t& job) {
  std::uint64_t n = next_.load();
  while (n < tail_.load()) {
    Queued_search& candidate = jobs_[n % jobs_.size()];
    const bool wild = candidate.wild.load(std::memory_order_relaxed);
    bool ahead = false;
    const bool room_for_it = !wild || wild_ahead_.compare_exchange_strong(ahead, true);
    if (!next_.compare_exchange_weak(n, n + 1)) {
      if (wild && room_for_it) wild_ahead_.store(false);
      continue;
    }
    if (room_for_it) {
      job = n;
      return true;
    }
    leave(candidate);
    ++n;
  }
  return false;
}

void Search_ahead::leave(Queued_search& job) {
  job.left = true;
  finish(job);
}

// A pool that is stopping starts no more searches: those still queued
// will never be taken.
void Search_ahead::work() {
  Timing timing;
  for (;;) {
    std::uint64_t n;
    if (stopping_.load(std::memory_order_relaxed)) return;
    if (claim(n)) {
      answer(jobs_[n % jobs_.size()], timing);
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

// Each file a search matches costs one status query; a search without
// a match asks the host nothing, and tells nothing of its latency.
int Search_ahead::find(const Dir_index& index, std::string_view pattern, std::vector<Dir_index::Match>& out,
                       Timing& timing) {
  if (++timing.searches % time_every != 0 && !timing.last_waited) return index.find(pattern, out);
  const std::uint64_t began = clock_();
  const int error = index.find(pattern, out);
  if (out.empty()) return error;
  ++timing.timed;
  timing.last_waited = (clock_() - began) / out.size() >= waiting_latency_ns;
  if (timing.last_waited) ++timing.waited;
  if (timing.timed == tell_every) {
    timed_.fetch_add(timing.timed, std::memory_order_relaxed);
    waited_.fetch_add(timing.waited, std::memory_order_relaxed);
    timing.timed = timing.waited = 0;
  }
  return error;
}

void Search_ahead::answer(Queued_search& job, Timing& timing) {
  try {
    job.error = find(*job.index, job.pattern, job.found, timing);
  } catch (...) {
    job.failure = std::current_exception();
  }
  hold(job);
  finish(job);
}

void Search_ahead::finish(Queued_search& job) {
  job.done.store(true);
  if (asker_waiting_.load()) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_cv_.notify_one();
  }
}

// The matches of a search with wildcards count while its answer waits.
void Search_ahead::hold(const Queued_search& job) {
  if (!job.wild.load(std::memory_order_relaxed)) return;
  const std::uint64_t now = held_.fetch_add(job.found.size()) + job.found.size();
  std::uint64_t most = most_held_.load();
  while (now > most && !most_held_.compare_exchange_weak(most, now)) {
  }
}

// An answer taken or dropped, once it is done: its matches no longer
// count, and another search with wildcards may be made ahead.
void Search_ahead::release(Queued_search& job) {
  if (job.wild.load(std::memory_order_relaxed) && !job.left) {
    held_.fetch_sub(job.found.size());
    wild_ahead_.store(false);
  }
  job.wild.store(false, std::memory_order_relaxed);
}

void Search_ahead::drop(Queued_search& job) {
  release(job);
  job.found.clear();
  give_back(job.found);
}

// Waits until a pool thread has answered the job, answering searches that
// no thread has started meanwhile.
void Search_ahead::wait_for(const Queued_search& job) {
  std::uint64_t other;
  while (!job.done.load() && claim(other)) answer(jobs_[other % jobs_.size()], asker_timing_);
  if (job.done.load()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  asker_waiting_ = true;
  done_cv_.wait(lock, [&job] { return job.done.load(); });
  asker_waiting_ = false;
}

// Search n will not be taken: no thread is to start it, and one that has
// may still be at it when its place is next wanted.
void Search_ahead::give_up(std::uint64_t n) {
  std::uint64_t unstarted = n;
  if (next_.compare_exchange_strong(unstarted, n + 1)) return;
  Queued_search& job = jobs_[n % jobs_.size()];
  if (job.done.load()) {
    drop(job);
  } else {
    job.abandoned = true;
  }
}

bool Search_ahead::take(const Dir_index& index, std::string_view pattern, std::vector<Dir_index::Match>& out,
                        int& error) {
  // The asker takes every answer, of a short series queued at once too:
  // here the pool grows.
  if (head_ % look_every == 0) review();
  while (head_ < tail_.load(std::memory_order_relaxed)) {
    Queued_search& job = jobs_[head_ % jobs_.size()];
    const std::uint64_t n = head_++;
    const Queued_search& soon = jobs_[(n + fetch_distance) % jobs_.size()];
    __builtin_prefetch(&soon);
    __builtin_prefetch(reinterpret_cast<const char*>(&soon) + 64);
    if (soon.done.load(std::memory_order_acquire) && !soon.found.empty()) __builtin_prefetch(soon.found.data());
    if (job.index != &index || job.pattern != pattern) {
      give_up(n);
      continue;
    }
    std::uint64_t unstarted = n;
    if (!job.done.load() && next_.compare_exchange_strong(unstarted, n + 1)) {
      // The pool has fallen behind, or slept through a short queue: the
      // asker makes this search itself, and the pool goes on with the rest.
      wake_all();
      error = find(index, pattern, out, asker_timing_);
      ++taken_;
      return true;
    }
    wait_for(job);
    if (job.left) {
      error = find(index, pattern, out, asker_timing_);
      ++taken_;
      return true;
    }
    release(job);
    // The asker's room goes to the place, which keeps it only if small.
    out.swap(job.found);
    give_back(job.found);
    if (job.failure) std::rethrow_exception(job.failure);
    error = job.error;
    ++taken_;
    return true;
  }
  return false;
}

}  // namespace dos
