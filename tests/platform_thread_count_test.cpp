// How many threads answer the directory searches, from QUORVEX_THREADS.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/thread_count.h"
#include "tests/e2e_support.h"

namespace {

TEST(Thread_count, ComesFromTheTextOrTheProcessorsOnline) {
  struct Row {
    std::optional<std::string> text;
    unsigned online;
    unsigned threads;
    bool malformed;
  };
  const std::vector<Row> rows = {
      {std::nullopt, 8, 8, false},
      {"", 8, 8, false},
      {std::nullopt, 64, 32, false},
      // A host that cannot tell its processors says 0.
      {std::nullopt, 0, 1, false},
      {"1", 8, 1, false},
      {"4", 8, 4, false},
      {"16", 2, 16, false},
      {"32", 8, 32, false},
      {"33", 8, 32, false},
      {"007", 8, 7, false},
      {"99999999999999999999999", 8, 32, false},
      {"0", 8, 8, true},
      {"00", 8, 8, true},
      {"-1", 8, 8, true},
      {"+4", 8, 8, true},
      {" 4", 8, 8, true},
      {"4 ", 8, 8, true},
      {"4x", 8, 8, true},
      {"four", 3, 3, true},
  };
  for (const Row& row : rows) {
    dos::Thread_count count = dos::parse_thread_count(row.text, row.online);
    EXPECT_EQ(count.threads, row.threads) << row.text.value_or("(unset)") << " with " << row.online << " online";
    EXPECT_EQ(count.malformed, row.malformed) << row.text.value_or("(unset)");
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
