// Threads under a limit to the address space (ulimit -v): a run with a
// pool of threads completes under any limit at which a run without one
// completes, given 64 MiB more.  The threads' stacks and memory take a
// small part of that, and a thread that cannot start leaves the run to
// those that did.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/e2e_support.h"

namespace {

constexpr int entries = 20000;

std::string name_of(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%05d.DAT", i);
  return name;
}

std::string list() {
  std::string text = "Listing of the collection\r\n";
  for (int i = 0; i < entries; ++i) text += name_of(i) + "   entry\r\n";
  return text + e2e::summary(e2e::old_value, e2e::old_value);
}

// 1 + 2 + ... + 20,000 bytes in 20,000 files.
const std::string done_list = list().substr(0, list().size() - e2e::summary(e2e::old_value, e2e::old_value).size()) +
                              e2e::summary(e2e::after("200,010,000"), e2e::after("20,000"));

TEST(Threads_under_a_memory_limit, CompleteWhereOneThreadDoesWith64MiBMore) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::limits_bind_wine);
  e2e::List_run run(list());
  for (int i = 0; i < entries; ++i) run.sized(name_of(i), static_cast<std::uint64_t>(i + 1));
  auto completes = [&](const std::optional<std::string>& threads, std::uint64_t mib) {
    run.tree().write("c/LISTS/LIST.TXT", list());
    qtest::Launch launch;
    launch.limits = {{RLIMIT_AS, mib << 20}};
    launch.threads = threads;
    const qtest::Result r = qtest::run_binary(run.drives(), {e2e::list_arg, run.files_arg()}, launch);
    return r.err == e2e::completed() && run.list() == done_list;
  };
  // A sanitizer's runtime alone takes more than any such limit.
  if (!completes("1", 512)) GTEST_SKIP() << "the binary does not complete the run without threads within 512 MiB here";
  std::uint64_t least = 8;
  while (!completes("1", least)) least += 4;
  // From there on up, where each thread's stack and arena of the host's
  // defaults left a run some limits that stopped it above some that did
  // not.
  for (std::uint64_t mib = least + 64; mib <= least + 64 + 256; mib += 32) {
    for (const e2e::Threads& threads : e2e::thread_settings) {
      EXPECT_TRUE(completes(threads.value, mib)) << threads.name << " within " << mib << " MiB";
    }
  }
}

// No thread can start at all (no process is left to the user): the run
// goes on with none.  Root is not held to the count, so root's run is
// made as nobody's, on a tree that is nobody's.
TEST(Threads_that_cannot_start, LeaveTheRunToTheThreadsItHas) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::limits_bind_wine);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's leak check needs a thread of its own when the run ends";
#endif
  e2e::List_run run(list());
  for (int i = 0; i < entries; ++i) run.sized(name_of(i), static_cast<std::uint64_t>(i + 1));
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  if (::geteuid() == 0) {
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody to run as";
    // Nobody may be unable to reach the binary (a build under root's home).
    if (!qtest::run_binary_as_nobody(run.drives(), {"--version"})) {
      GTEST_SKIP() << "running as the user nobody failed here";
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.tree().at(""))) {
      ASSERT_EQ(::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(::chown(run.tree().at("").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  for (const e2e::Threads& threads : e2e::thread_settings) {
    run.tree().write("c/LISTS/LIST.TXT", list());
    if (nobody != nullptr) {
      ASSERT_EQ(::chown(run.tree().at("c/LISTS/LIST.TXT").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    qtest::Launch launch;
    launch.threads = threads.value;
    launch.in_child = [nobody] {
      if (nobody != nullptr &&
          (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)) {
        ::_exit(2);
      }
      const struct rlimit none {0, 0};
      ::setrlimit(RLIMIT_NPROC, &none);
    };
    const qtest::Result r = qtest::run_binary(run.drives(), {e2e::list_arg, run.files_arg()}, launch);
    EXPECT_EQ(r.err, e2e::completed()) << threads.name;
    EXPECT_EQ(run.list(), done_list) << threads.name;
  }
}

}  // namespace
