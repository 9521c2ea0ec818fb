// How many threads answer the directory searches, from QUORVEX_THREADS.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread_count.h"
#include "tests/e2e_support.h"

namespace {

// Two tables drive the calculations directly: one turns the setting's text and a processor count
// into a starting count, a ceiling and a malformed flag, the other turns a count and its timing
// figures into the next count. The ceiling from the first is the limit that growth in the second
// must respect, so equal start and ceiling mean a fixed count. The last test makes a whole run
// with unusable text and expects a message and an otherwise normal result.
TEST(Thread_count, ComesFromTheTextOrFollowsTheWaitingFromTheProcessors) {
  struct Row {
    std::optional<std::string> text;
    unsigned processors;
    unsigned start;
    unsigned most;
    bool malformed;
  };
  const std::vector<Row> rows = {
      {std::nullopt, 8, 8, 64, false},
      {"", 8, 8, 64, false},
      {std::nullopt, 2, 2, 64, false},
      {std::nullopt, 100, 64, 64, false},
      // A host that cannot tell its processors says 0.
      {std::nullopt, 0, 1, 64, false},
      {"1", 8, 1, 1, false},
      {"4", 8, 4, 4, false},
      {"16", 2, 16, 16, false},
      {"64", 8, 64, 64, false},
      {"65", 8, 64, 64, false},
      {"007", 8, 7, 7, false},
      {"99999999999999999999999", 8, 64, 64, false},
      {"0", 8, 8, 64, true},
      {"00", 8, 8, 64, true},
      {"-1", 8, 8, 64, true},
      {"+4", 8, 8, 64, true},
      {" 4", 8, 8, 64, true},
      {"4 ", 8, 8, 64, true},
      {"4x", 8, 8, 64, true},
      {"four", 3, 3, 64, true},
  };
  for (const Row& row : rows) {
    // A usable number sets start and most alike, capped at 64, so "65" gives 64 and 64. Otherwise
    // start is the processors held between 1 and 64, and most is 64; empty text counts as unset,
    // not as malformed.
    dos::Thread_count count = dos::parse_thread_count(row.text, row.processors);
    const std::string what = row.text.value_or("(unset)") + " with " + std::to_string(row.processors) + " processors";
    EXPECT_EQ(count.start, row.start) << what;
    EXPECT_EQ(count.most, row.most) << what;
    EXPECT_EQ(count.malformed, row.malformed) << what;
  }
}

TEST(Thread_count, DoublesWhenMostTimedQueriesWaited) {
  struct Row {
    unsigned now;
    unsigned most;
    std::uint64_t timed;
    std::uint64_t waited;
    unsigned next;
  };
  // Both thresholds are met exactly: 32 timed queries suffice and 31 do not, 16 waits of 32
  // suffice and 15 do not. Doubling is cut at most, so 48 becomes 64, not 96.
  const std::vector<Row> rows = {
      {2, 64, 31, 31, 2},   // too few timed yet
      {2, 64, 32, 32, 4},   // all waited
      {2, 64, 32, 16, 4},   // half
      {2, 64, 32, 15, 2},   // fewer than half: a busy processor, not storage
      {2, 64, 1000, 0, 2},  // answered from memory
      {1, 64, 32, 32, 2},
      {48, 64, 32, 32, 64},
      {64, 64, 32, 32, 64},
      {4, 4, 32, 32, 4},  // a fixed count never grows
  };
  for (const Row& row : rows) {
    EXPECT_EQ(dos::next_thread_count(row.now, row.most, row.timed, row.waited), row.next)
        << row.now << " threads, " << row.waited << " of " << row.timed << " waited";
  }
}

TEST(Thread_count, MalformedTextIsReportedAndTheRunGoesOn) {
  const std::string entries = e2e::lines({"A.TXT       a file"});
  e2e::List_run run(entries + e2e::summary(e2e::old_value, e2e::old_value), e2e::Drives::two, {"x4", "x4"});
  run.sized("A.TXT", 1234);

  qtest::Result r = run.run();

  EXPECT_EQ(r.err, "QUORVEX_THREADS: ignoring malformed value \"x4\"\n" + e2e::completed());
  EXPECT_EQ(run.list(), entries + e2e::summary(e2e::after("1,234"), e2e::after("1")));
}

}  // namespace
