// A group of threads: each task on a thread of its own or on the caller's,
// every thread joined, and what the first task in order threw thrown again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread_group.h"

namespace {

struct Task_failed : std::runtime_error {
  explicit Task_failed(unsigned task) : std::runtime_error("task " + std::to_string(task)), task(task) {}
  unsigned task;
};

// The task that finish throws again, with the tasks given that throw;
// later tasks throw first in time, each task waiting for the one after it.
unsigned thrown_by(unsigned tasks, const std::vector<unsigned>& failing, bool started) {
  dos::Thread_group group(tasks);
  std::vector<std::atomic<bool>> done(tasks + 1);
  done[tasks] = true;
  auto task = [&](unsigned t) {
    while (!done[t + 1].load()) std::this_thread::yield();
    done[t] = true;
    for (unsigned f : failing) {
      if (f == t) throw Task_failed(t);
    }
  };
  for (unsigned t = tasks; t-- > 0;) {
    if (!started || !group.start(t, [&task, t] { task(t); })) group.run(t, [&task, t] { task(t); });
  }
  try {
    group.finish();
  } catch (const Task_failed& e) {
    return e.task;
  }
  return tasks;  // none
}

TEST(Thread_group, ThrowsAgainWhatTheFirstTaskInOrderThrew) {
  struct Row {
    unsigned tasks;
    std::vector<unsigned> failing;
    unsigned thrown;
  };
  const std::vector<Row> rows = {
      {4, {}, 4}, {4, {3}, 3}, {4, {1, 3}, 1}, {4, {0, 2}, 0}, {1, {0}, 0}, {16, {15, 9, 12}, 9},
  };
  for (const Row& row : rows) {
    for (bool started : {true, false}) {
      EXPECT_EQ(thrown_by(row.tasks, row.failing, started), row.thrown)
          << row.tasks << " tasks, " << row.failing.size() << " failing, " << (started ? "on threads" : "here");
    }
  }
}

TEST(Thread_group, FinishWaitsForEveryThreadAndRethrowAsksOfOneTask) {
  dos::Thread_group group(8);
  std::atomic<unsigned> ran{0};
  for (unsigned t = 0; t < 8; ++t) {
    ASSERT_TRUE(group.start(t, [&ran, t] {
      std::this_thread::sleep_for(std::chrono::milliseconds(t));
      ran.fetch_add(1);
      if (t == 5) throw Task_failed(t);
    }));
  }
  EXPECT_EQ(group.started(), 8u);
  EXPECT_THROW(group.finish(), Task_failed);
  EXPECT_EQ(ran.load(), 8u);
  EXPECT_NO_THROW(group.rethrow(4));
  EXPECT_THROW(group.rethrow(5), Task_failed);
}

TEST(Thread_group, TellsItsThreadsToStopWhenItGoes) {
  std::atomic<bool> stopped{false};
  {
    dos::Thread_group group(1);
    ASSERT_TRUE(group.start(0, [&group, &stopped] {
      while (!group.stopping().load()) std::this_thread::yield();
      stopped = true;
    }));
    EXPECT_FALSE(group.stopping().load());
  }
  EXPECT_TRUE(stopped.load());
}

}  // namespace
