// Failures met while a pool of threads answers the searches ahead of the
// scan: each is told at the entry where a run without the pool meets it,
// and the run leaves the same TEMP.TMP and the same list behind.  The
// fault shim fails the status query of one file, or a read of the list
// that the scan reads ahead of its searches, or both.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/fault_fixture.h"

namespace {

constexpr int entries = 6000;
constexpr std::size_t block = 64 * 1024;  // what a stream reads at a time
const std::string head = "Listing of the collection\r\n";

std::string name_of(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%04d.DAT", i);
  return name;
}

// 6,000 entries of 19 bytes each: the list takes two reads, so that the
// scan meets the second while it is still reading ahead of its searches.
std::string list() {
  std::string text = head;
  for (int i = 0; i < entries; ++i) text += name_of(i) + "   entry\r\n";
  return text + e2e::summary(e2e::old_value, e2e::old_value);
}

// The size lines of the first n entries, as TEMP.TMP holds them.
std::string sizes_of_first(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    std::string digits = std::to_string(i + 1);
    text += std::string(8 - digits.size(), ' ') + digits + "\r\n";
  }
  return text;
}

// The entries whose name field lies in the list's first read.
int entries_in_first_read() { return static_cast<int>((block - head.size() - 12) / 19 + 1); }

struct Pool_case {
  std::string name;
  std::string faults;
  std::string unreadable;  // what the stop names
  int searched;            // entries measured before the stop
};

void PrintTo(const Pool_case& c, std::ostream* os) { *os << c.name; }

class Pool_fault : public testing::TestWithParam<std::tuple<Pool_case, e2e::Threads>> {};

TEST_P(Pool_fault, IsToldWhereTheRunWithoutAPoolMeetsIt) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY(qtest::shim_is_linux);
  const auto& [c, threads] = GetParam();
  e2e::List_run run(list(), e2e::Drives::two, threads);
  for (int i = 0; i < entries; ++i) run.sized(name_of(i), static_cast<std::uint64_t>(i + 1));
  qtest::Launch launch;
  launch.faults = c.faults;
  launch.threads = threads.value;

  qtest::Result r = qtest::run_binary(run.drives(), {e2e::list_arg, run.files_arg()}, launch);

  EXPECT_EQ(r.err, qfault::working + "Unable to read file " + c.unreadable + "\nError Code 3\n");
  EXPECT_EQ(run.list(), list());
  EXPECT_EQ(run.temp(), sizes_of_first(c.searched));
}

// The list is read five times before the scan: at validation, one read
// each half, and by the pass that finds its code page, each half and at
// its end; so the scan's second read is the seventh.
INSTANTIATE_TEST_SUITE_P(
    Faults, Pool_fault,
    testing::Combine(testing::Values(Pool_case{"StatusOfOneFile", "fstatat@F3000.DAT:1:EIO", "F3000.DAT", 3000},
                                     Pool_case{"ListReadAhead", "pread@LIST.TXT:7:EIO", "C:\\LISTS\\LIST.TXT",
                                               entries_in_first_read()},
                                     Pool_case{"StatusBeforeTheListRead",
                                               "fstatat@F3000.DAT:1:EIO,pread@LIST.TXT:7:EIO", "F3000.DAT", 3000}),
                     testing::ValuesIn(e2e::thread_settings)),
    e2e::case_and_threads<Pool_case>);

}  // namespace
