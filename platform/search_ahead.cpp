#include "platform/search_ahead.h"

#include <algorithm>
#include <chrono>

#include "platform/host_process.h"
#include "platform/wildcard.h"

namespace dos {
namespace {

// A sleeping pool thread is woken when this many queued searches wait for
// a thread, not at every search queued: waking costs system calls, and a
// woken thread then has enough to do to be worth it.  One thread is woken
// at a time, and a woken thread that still sees as many waiting wakes the
// next: waking costs the waker, and the asker, whose pace the pool keeps
// up with, would otherwise spend its time waking threads that find
// nothing left to do.
constexpr std::uint64_t wake_backlog = 128;
constexpr std::uint64_t look_every = 16;

// The asker shows the pool its queued searches this many at a time: every
// showing is a write to a line that every idle thread is reading, and
// passes that line from processor to processor.
constexpr std::uint64_t show_every = 16;

// A pool thread claims searches in runs of up to this many in a row, so
// that the threads seldom meet at the count of started searches, and the
// asker reads the answers of a run as one thread wrote them.  A run is
// kept short enough that every thread gets a share of what is queued:
// when each query waits on storage, the queries in flight are what count.
constexpr std::uint64_t longest_run = 16;

// An idle pool thread that has a processor of its own watches this long
// for the next searches before it sleeps: the asker queues them far
// sooner than a sleeper wakes, and every waking costs the asker a system
// call.  Threads beyond the processors sleep at once, leaving the
// processors to those that work.
constexpr std::uint64_t watch_ns = 200'000;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// How far ahead the asker fetches the places it will soon write and read:
// a pool thread's last write leaves them in another processor's cache.
constexpr std::uint64_t fetch_distance = 8;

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
    : room_(room),
      target_(count.start),
      most_(std::max(count.start, count.most)),
      watchers_(std::min(count.start, host::processors_available())),
      clock_(clock),
      threads_(most_) {}

Search_ahead::~Search_ahead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  threads_.join_all();
}

// A pool that cannot have all its threads works with those it has, and
// asks for no more: the asker answers whatever no pool thread has
// started.
void Search_ahead::start() {
  while (threads() < target_) {
    const bool watches = threads() < watchers_;
    // A pool thread that threw would leave its claimed searches unanswered
    // and the asker waiting: what it throws ends the process instead.
    if (!threads_.start(threads_.started(), [this, watches]() noexcept { work(watches); })) {
      target_ = most_ = threads();
      return;
    }
    pool_threads_.store(static_cast<unsigned>(threads_.started()), std::memory_order_relaxed);
  }
}

void Search_ahead::show() { tail_.store(queued_); }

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
  if (queued_ >= start_after) start();
}

bool Search_ahead::queue(const Dir_index& index, std::string_view pattern) {
  // The ring is made for the first search queued, before any thread
  // starts: a run that queues none does not pay for it.
  if (jobs_.empty()) jobs_ = std::vector<Queued_search>(room_);
  const std::uint64_t tail = queued_;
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
  queued_ = tail + 1;
  if (queued_ % show_every != 0) return true;
  show();
  // Looked at now and then: the count of started searches is the pool's
  // busiest memory.
  if (queued_ % look_every == 0 && queued_ - next_.load() >= wake_backlog) wake_one();
  return true;
}

// A waking that a sleeper misses costs only time: the next search queued
// wakes it, and the asker answers what nobody has started.
void Search_ahead::wake_one() {
  if (sleepers_.load() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (sleepers_ == 0) return;
  --sleepers_;
  ++wakings_;
  work_cv_.notify_one();
}

// Claims up to most searches in a row that nobody has started: how many,
// from first on.
std::uint64_t Search_ahead::claim(std::uint64_t& first, std::uint64_t most) {
  std::uint64_t n = next_.load();
  for (;;) {
    const std::uint64_t tail = tail_.load();
    if (n >= tail) return 0;
    const std::uint64_t count = std::min(most, tail - n);
    if (next_.compare_exchange_weak(n, n + count)) {
      first = n;
      return count;
    }
  }
}

// Shown searches that nobody has claimed, near enough: the two counts are
// read one after the other while others move them.
std::uint64_t Search_ahead::unclaimed() const {
  const std::uint64_t next = next_.load(std::memory_order_relaxed);
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  return tail > next ? tail - next : 0;
}

// A run's share of what is shown and not started: at least one search.
std::uint64_t Search_ahead::run_length() const {
  const std::uint64_t backlog = unclaimed();
  const std::uint64_t threads = pool_threads_.load(std::memory_order_relaxed) + 1;
  return std::clamp<std::uint64_t>(backlog / (2 * threads), 1, longest_run);
}

// A search with wildcards is made only while no other one is made ahead;
// else it is left to the asker.
void Search_ahead::claimed(Queued_search& job, Timing& timing) {
  if (job.wild.load(std::memory_order_relaxed)) {
    bool ahead = false;
    if (!wild_ahead_.compare_exchange_strong(ahead, true)) return leave(job);
  }
  answer(job, timing);
}

void Search_ahead::leave(Queued_search& job) {
  job.left = true;
  finish(job);
}

// Whether searches nobody has started came up while the thread watched;
// the clock is the real one, the pool's own may be a test's.
bool Search_ahead::watch() const {
  const std::uint64_t until = steady_clock_ns() + watch_ns;
  do {
    for (int i = 0; i < 64; ++i) relax();
    if (stopping_.load(std::memory_order_relaxed)) return false;
    if (next_.load(std::memory_order_relaxed) < tail_.load(std::memory_order_relaxed)) return true;
  } while (steady_clock_ns() < until);
  return false;
}

// A pool that is stopping starts no more searches: those still queued
// will never be taken.
void Search_ahead::work(bool watches) {
  Timing timing;
  for (;;) {
    std::uint64_t first;
    if (stopping_.load(std::memory_order_relaxed)) return;
    if (const std::uint64_t count = claim(first, run_length()); count != 0) {
      if (unclaimed() >= wake_backlog) wake_one();
      for (std::uint64_t n = first; n < first + count && !stopping_.load(std::memory_order_relaxed); ++n) {
        claimed(jobs_[n % jobs_.size()], timing);
      }
      continue;
    }
    if (watches && watch()) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return;
    ++sleepers_;
    work_cv_.wait(lock, [&] { return stopping_.load() || wakings_ != 0; });
    if (stopping_) return;
    --wakings_;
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
  Dir_index::give_back(job.found);
}

// Waits until a pool thread has answered the job, answering searches that
// no thread has started meanwhile.
void Search_ahead::wait_for(const Queued_search& job) {
  std::uint64_t other;
  while (!job.done.load() && claim(other, 1) != 0) claimed(jobs_[other % jobs_.size()], asker_timing_);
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
  while (head_ < queued_) {
    Queued_search& job = jobs_[head_ % jobs_.size()];
    const std::uint64_t n = head_++;
    if (n >= tail_.load(std::memory_order_relaxed)) show();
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
      wake_one();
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
    Dir_index::give_back(job.found);
    if (job.failure) std::rethrow_exception(job.failure);
    error = job.error;
    ++taken_;
    return true;
  }
  return false;
}

}  // namespace dos
