// How many threads answer the directory searches.
//
// QUORVEX_THREADS, a whole number from 1 up (1: no pool, every search
// made on the spot), fixes the count, capped at max_threads.  Unset or
// empty, a run starts with as many threads as there are processors it
// may run on (its affinity mask, not the processors online) and adds
// threads while its status queries wait on storage, up to max_threads: a
// share or a FUSE filesystem that answers each query after a round trip
// leaves the processors idle, and more queries in flight is what helps.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/console.h"

namespace dos {

constexpr unsigned max_threads = 64;

// Counts include the thread that makes the searches' caller.
struct Thread_count {
  unsigned start = 1;
  unsigned most = 1;       // start when the count is fixed
  bool malformed = false;  // the text was not a whole number from 1 up, and was ignored

  static Thread_count fixed(unsigned threads);
  static Thread_count following_the_waiting(unsigned processors);
};

Thread_count parse_thread_count(std::optional<std::string_view> text, unsigned processors);

// Reads the count from QUORVEX_THREADS and the processors from the
// process's affinity; text that is ignored becomes a notice on the
// console.
Thread_count thread_count_from_environment(Console& con);

// The rule by which the count grows.  A status query that took
// waiting_latency_ns or longer waited on storage: a query answered from
// memory takes a few microseconds, one that reads a disk or crosses a
// network a hundred or more.  Once review_queries queries have been timed
// since the count last changed, the count doubles, up to most, if at
// least half of them waited (a few slow ones are a busy processor's
// doing, not the storage's); otherwise it stays.
constexpr std::uint64_t waiting_latency_ns = 50'000;
constexpr std::uint64_t review_queries = 32;

unsigned next_thread_count(unsigned now, unsigned most, std::uint64_t timed, std::uint64_t waited);

}  // namespace dos
