// Runs on storage whose every status query waits (the FUSE test
// filesystem): the default pool grows past the processors it started
// from, and every thread setting writes the same bytes.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/fuse_mount.h"
#include "tests/support.h"

namespace {

// A run under the thread sanitizer may have its runtime's background
// thread besides its own.
#if defined(__SANITIZE_THREAD__)
constexpr unsigned runtime_threads = 1;
#else
constexpr unsigned runtime_threads = 0;
#endif

// The most threads the process had at once, read from /proc as often as
// this thread can until it ends.
unsigned peak_threads(int pid) {
  unsigned peak = 0;
  for (;;) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    std::string state;
    unsigned threads = 0;
    while (status >> key) {
      if (key == "State:") status >> state;
      if (key == "Threads:") {
        status >> threads;
        break;
      }
      status.ignore(1 << 16, '\n');
    }
    if (state.empty() || state == "Z") return peak;
    peak = std::max(peak, threads);
  }
}

struct Outcome {
  std::string out;
  std::string err;
  std::string list;
  unsigned threads;
};

// A run on one processor with the list and files under root.
Outcome run_on_one_processor(const std::string& root, const e2e::Threads& threads, const std::string& list_text) {
  std::ofstream(root + "/c/LISTS/LIST.TXT", std::ios::binary | std::ios::trunc) << list_text;
  qtest::Launch launch;
  launch.threads = threads.value;
  launch.in_child = [] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
  };
  qtest::Running run("C=" + root + "/c;D=" + root + "/d", {e2e::list_arg, "D:\\FILES"}, launch);
  const unsigned peak = peak_threads(run.pid());
  qtest::Result r = run.finish();
  std::ifstream in(root + "/c/LISTS/LIST.TXT", std::ios::binary);
  return {r.out, r.err, std::string(std::istreambuf_iterator<char>(in), {}), peak};
}

TEST(Slow_storage, ThePoolGrowsWhileQueriesWaitAndEveryCountWritesTheSameBytes) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("the test counts the Linux program's threads");
  QUORVEX_SKIP_WITHOUT_FUSE();
  qtest::Temp_tree tree;
  std::vector<std::string> entries;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "F" + std::to_string(i) + ".DAT";
    tree.sized("d/FILES/" + name, static_cast<std::uint64_t>(i));
    entries.push_back(name + std::string(12 - name.size(), ' ') + "a file");
  }
  tree.dir("c/LISTS");
  std::string list_text;
  for (const std::string& e : entries) list_text += e + "\r\n";
  list_text += e2e::summary(e2e::old_value, e2e::old_value);

  qtest::Fuse_options slow;
  slow.attr_delay_us = 2000;
  slow.max_threads = 128;
  qtest::Fuse_mount fs(tree.path(), slow);

  const Outcome one = run_on_one_processor(fs.path(), e2e::thread_settings[1], list_text);
  EXPECT_LE(one.threads, 1 + runtime_threads);
  EXPECT_EQ(one.err, e2e::completed());
  EXPECT_NE(one.list.find("44,850"), std::string::npos) << one.list.substr(one.list.size() - 200);
  for (const e2e::Threads& threads : e2e::thread_settings) {
    const Outcome o = run_on_one_processor(fs.path(), threads, list_text);
    EXPECT_EQ(o.out, one.out) << threads.name;
    EXPECT_EQ(o.err, one.err) << threads.name;
    EXPECT_EQ(o.list, one.list) << threads.name;
    if (!threads.value) {
      // Started with the one processor, it had doubled at least twice.
      EXPECT_GE(o.threads, 4u) << "threads of a run on slow storage";
    } else {
      EXPECT_LE(o.threads, std::stoul(*threads.value) + runtime_threads) << threads.name;
    }
  }
  // The same files where queries are answered from memory: the default
  // stays with the one processor's thread.
  const Outcome local = run_on_one_processor(tree.path(), e2e::thread_settings[0], list_text);
  EXPECT_EQ(local.list, one.list);
  EXPECT_LE(local.threads, 1 + runtime_threads) << "threads of a run on local storage";
}

}  // namespace
