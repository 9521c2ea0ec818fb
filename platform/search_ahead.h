// Directory searches answered ahead of the one thread that makes them.
//
// The asking thread announces the searches it is going to make, in the
// order it will make them; a pool of threads runs them meanwhile, and each
// answer waits in its place in the queue until the asker takes it.  An
// answer is exactly what the same search made on the spot gives (both run
// Dir_index::find), so the asker sees the same results in the same order
// whether or not the pool got there first.  Whatever a search throws is
// thrown again in the asker, when it takes that search's answer.
//
// Each search is made once, by one thread, as on the spot.  The asker
// shows the pool what it queued a few searches at a time, and a pool
// thread claims a short run of shown searches in a row, so that the
// threads and the asker seldom pass the same memory to and fro.  The
// asker never depends on the pool to progress: a search that no pool
// thread has claimed when it is taken is made by the asker itself, and
// while it waits for one that a thread has claimed, it makes searches
// further on that none has.  So a pool that could not start all of its
// threads, or any, is only slower.
//
// What the answers waiting to be taken hold is bounded: a search without
// wildcards matches one file at most, but one with wildcards may match the
// whole directory.  Of those, one at a time is made ahead, by the pool or
// by the asker while it waits; the others that come up meanwhile are left
// to the asker, who makes each when it takes it.  So the answers hold at
// most one such search's matches beside the asker's own, whatever the
// list and however many threads there are.
//
// How many threads answer follows a Thread_count: the pool starts once
// start_after searches have been queued (a short series is answered by
// the asker alone, at no cost of threads), with the count's start, and
// grows by next_thread_count from the latency of the status queries that
// the searches make, timed now and then on the pool's clock.
//
// Every call but the destructor's is the asker's; only the pool threads
// run concurrently with it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_index.h"
#include "platform/thread_group.h"
#include "platform/thread_count.h"

namespace dos {

class Search_ahead {
 public:
  // A monotonic clock in nanoseconds.
  using Clock = std::uint64_t (*)();
  static std::uint64_t steady_clock_ns();
  static constexpr std::uint64_t start_after = 16;

  // A pool of threads, the asker's included, as count says, and a queue
  // of room searches.
  Search_ahead(const Thread_count& count, std::size_t room, Clock clock = steady_clock_ns);
  // Waits for the searches under way; the indexes they search must
  // outlive the pool.
  ~Search_ahead();
  Search_ahead(const Search_ahead&) = delete;
  Search_ahead& operator=(const Search_ahead&) = delete;

  std::size_t room() const { return room_; }
  // Queues a search of pattern in index; false, and nothing queued, when
  // room searches are waiting already.
  bool queue(const Dir_index& index, std::string_view pattern);
  // Puts the answer to the oldest queued search into out and error (what
  // Dir_index::find returns), if that is a search of pattern in index, and
  // returns true.  Queued searches before
  // the first that is (the asker gave them up) are dropped; with none,
  // the queue is left empty and false returned.
  bool take(const Dir_index& index, std::string_view pattern, std::vector<Dir_index::Match>& out, int& error);
  // How many takes have returned an answer so far.
  std::uint64_t taken() const { return taken_; }
  // The most matches that answers of searches with wildcards, made and
  // not yet taken, held at once so far.
  std::uint64_t most_held() const { return most_held_.load(); }
  // How many threads answer now, the asker's included.
  unsigned threads() const { return static_cast<unsigned>(threads_.started()) + 1; }

 private:
  // Each on cache lines of its own, so that threads answering neighbours
  // do not pass a line to and fro.
  struct alignas(64) Queued_search {
    const Dir_index* index = nullptr;
    std::string pattern;
    std::vector<Dir_index::Match> found;
    int error = 0;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    bool abandoned = false;  // given up by the asker after a thread started it
    // The pattern has wildcards; read by a claiming thread before it knows
    // that the search is its own.
    std::atomic<bool> wild{false};
    bool left = false;  // left to the asker, done without an answer
  };

  // One thread's share of the timing: its searches counted, and the
  // queries it timed and those that waited, not yet told to the pool.
  struct Timing {
    unsigned searches = 0;
    std::uint32_t timed = 0;
    std::uint32_t waited = 0;
    bool last_waited = false;
  };

  void start();
  void review();
  void work(bool watches);
  bool watch() const;
  void show();
  std::uint64_t claim(std::uint64_t& first, std::uint64_t most);
  std::uint64_t unclaimed() const;
  std::uint64_t run_length() const;
  void claimed(Queued_search& job, Timing& timing);
  void answer(Queued_search& job, Timing& timing);
  int find(const Dir_index& index, std::string_view pattern, std::vector<Dir_index::Match>& out, Timing& timing);
  void wait_for(const Queued_search& job);
  void give_up(std::uint64_t job);
  void wake_one();
  void hold(const Queued_search& job);
  void release(Queued_search& job);
  void drop(Queued_search& job);
  void leave(Queued_search& job);
  void finish(Queued_search& job);

  // Read by the pool threads at every search, and written by nobody once
  // they run; what the asker writes as it goes lies on lines of its own.
  std::vector<Queued_search> jobs_;  // a ring: search n is in jobs_[n % room]
  std::size_t room_;
  unsigned target_;        // threads wanted now, the asker's included
  unsigned most_;
  unsigned watchers_;      // threads, the asker's included, that watch before they sleep
  Clock clock_;
  alignas(64) Timing asker_timing_;
  std::uint64_t reviewed_timed_ = 0;   // the counts below at the last change
  std::uint64_t reviewed_waited_ = 0;
  Thread_group threads_;  // the pool's, the asker not among them
  std::uint64_t head_ = 0;                          // the oldest search not taken
  std::uint64_t taken_ = 0;
  std::uint64_t queued_ = 0;                        // searches queued so far
  alignas(64) std::atomic<std::uint64_t> tail_{0};  // of which shown to the pool
  std::atomic<unsigned> pool_threads_{0};           // threads_.started(), for the pool to read
  alignas(64) std::atomic<std::uint64_t> next_{0};  // the next search nobody has claimed
  alignas(64) std::atomic<unsigned> sleepers_{0};  // changed under mutex_
  std::uint64_t wakings_ = 0;                       // wakings not yet taken up, under mutex_
  std::mutex mutex_;                     // for sleeping and waking only
  std::condition_variable work_cv_;      // pool threads wait here for searches
  std::condition_variable done_cv_;      // the asker waits here for an answer
  std::atomic<bool> asker_waiting_{false};
  alignas(64) std::atomic<std::uint64_t> timed_{0};  // queries timed, told by the threads
  std::atomic<std::uint64_t> waited_{0};             // of which waited on storage
  std::atomic<bool> stopping_{false};
  // Matches in answers of searches with wildcards not yet taken, and the
  // most there were; and whether such a search is made ahead, its answer
  // not taken yet.
  alignas(64) std::atomic<std::uint64_t> held_{0};
  std::atomic<bool> wild_ahead_{false};
  std::atomic<std::uint64_t> most_held_{0};
};

}  // namespace dos
