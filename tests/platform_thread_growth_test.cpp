// The pool follows the waiting: from the processors of the affinity mask,
// or QUORVEX_THREADS, it grows while the status queries it times wait, on
// a clock the test controls.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dir_index.h"
#include "platform/host_process.h"
#include "platform/search_ahead.h"
#include "platform/thread_count.h"
#include "tests/support.h"

namespace {

// Each reading of the clock is one step later than the one before, so a
// query timed by two readings takes a step at least (more when other
// threads read the clock in between).
std::atomic<std::uint64_t> clock_now{0};
std::atomic<std::uint64_t> clock_step{0};
std::uint64_t test_clock() { return clock_now.fetch_add(clock_step.load()); }

// Sets this thread's affinity to the first n processors while it lives.
class Affinity {
 public:
  explicit Affinity(unsigned n) {
    ::sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (unsigned cpu = 0, added = 0; cpu < CPU_SETSIZE && added < n; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &set);
        ++added;
      }
    }
    ok_ = CPU_COUNT(&set) == static_cast<int>(n) && ::sched_setaffinity(0, sizeof set, &set) == 0;
  }
  ~Affinity() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
  bool ok() const { return ok_; }

 private:
  cpu_set_t saved_;
  bool ok_ = false;
};

TEST(Thread_count_pool, StartsFromTheAffinityAndGrowsWhileQueriesWait) {
  qtest::Temp_tree tree;
  constexpr int files = 500;
  for (int i = 0; i < files; ++i) tree.sized("F" + std::to_string(i), 1);
  dos::Dir_index index(tree.path(), nullptr);

  struct Row {
    unsigned mask;  // processors in the affinity mask
    std::optional<std::string> threads;  // QUORVEX_THREADS
    std::uint64_t latency_ns;
    unsigned start;
    unsigned end;
  };
  const std::vector<Row> rows = {
      {1, std::nullopt, 1'000'000, 1, 64},  // a share: 1 ms a query
      {2, std::nullopt, 1'000'000, 2, 64},
      {2, std::nullopt, 100'000, 2, 64},
      {2, std::nullopt, 1'000, 2, 2},  // answered from memory
      {4, std::nullopt, 1'000, 4, 4},
      {1, std::nullopt, 1'000, 1, 1},
      {2, "1", 1'000'000, 1, 1},  // fixed: no pool at all
      {2, "8", 1'000'000, 8, 8},
      {2, "64", 1'000, 64, 64},
  };
  // A row that needs more processors than this test may run on (under
  // taskset, say) cannot be set up; it is told as a skip, not a failure.
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::string unmet;
  for (const Row& row : rows) {
    const std::string what = std::to_string(row.mask) + " processors, QUORVEX_THREADS " +
                             row.threads.value_or("unset") + ", " + std::to_string(row.latency_ns) + " ns a query";
    if (row.mask > static_cast<unsigned>(CPU_COUNT(&allowed))) {
      unmet += (unmet.empty() ? "" : "; ") + what;
      continue;
    }
    Affinity affinity(row.mask);
    if (!affinity.ok()) {
      ADD_FAILURE() << "cannot set an affinity of " << row.mask << " processors";
      continue;
    }
    const dos::Thread_count count = dos::parse_thread_count(row.threads, dos::host::processors_available());
    EXPECT_EQ(count.start, row.start) << what;
    clock_step = row.latency_ns;
    if (count.most == 1) {
      EXPECT_EQ(row.end, 1u) << what;
      continue;
    }
    dos::Search_ahead ahead(count, 256, test_clock);
    std::vector<dos::Dir_index::Match> found;
    constexpr int searches = 8000;
    std::size_t announced = 0;
    for (int taken = 0; taken < searches; ++taken) {
      while (announced < searches && announced - taken < ahead.room())
        ASSERT_TRUE(ahead.queue(index, "f" + std::to_string(announced++ % files)));
      int error = -1;
      ASSERT_TRUE(ahead.take(index, "f" + std::to_string(taken % files), found, error));
      ASSERT_EQ(error, 0);
      ASSERT_EQ(found.size(), 1u);
    }
    EXPECT_EQ(ahead.threads(), row.end) << what;
  }
  if (!unmet.empty()) GTEST_SKIP() << "more processors than this test may use: " << unmet;
}

// A short series is answered by the asker alone, whatever the count.
TEST(Thread_count_pool, AShortSeriesStartsNoThread) {
  qtest::Temp_tree tree;
  for (int i = 0; i < 20; ++i) tree.sized("F" + std::to_string(i), 1);
  dos::Dir_index index(tree.path(), nullptr);
  for (std::uint64_t series : {dos::Search_ahead::start_after - 1, dos::Search_ahead::start_after}) {
    dos::Search_ahead ahead(dos::Thread_count::fixed(8), 64);
    for (std::uint64_t i = 0; i < series; ++i) ASSERT_TRUE(ahead.queue(index, "F" + std::to_string(i)));
    std::vector<dos::Dir_index::Match> found;
    int error = -1;
    for (std::uint64_t i = 0; i < series; ++i) ASSERT_TRUE(ahead.take(index, "F" + std::to_string(i), found, error));
    EXPECT_EQ(ahead.threads(), series < dos::Search_ahead::start_after ? 1u : 8u) << series << " searches";
  }
}

}  // namespace
