// Runs over a files directory listed in parts while a name comes and goes
// in it: every run counts the two files there throughout exactly once.
// The directory was once large enough for the most parts a run makes and
// holds few names now, so most parts hold none.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/host_process.h"
#include "tests/e2e_support.h"
#include "tests/ext_dir.h"

namespace {

namespace fs = std::filesystem;

// A run lists a directory in one part for each 256 KiB of it, up to 16
// and no more than its processors: 17,000 names of 250 bytes take more
// than 16 such shares.
constexpr int long_names = 17000;
constexpr unsigned most_parts = 16;

// Every file, then names of none: a list of 16 entries or more has its
// files directory listed on threads while its first entries are read.
std::string entries() {
  std::string text = "*.*         every file\r\n";
  for (int i = 0; i < 15; ++i) text += "NONE" + std::to_string(i) + ".DAT   no file\r\n";
  return text;
}
const std::string list_text = entries() + e2e::summary(e2e::old_value, e2e::old_value);

TEST(Listing_in_parts_churning_runs, CountWhatStaysOnceEveryTime) {
  QUORVEX_SKIP_FOR_WINDOWS_BINARY("the Windows program lists no directory in parts");
  const unsigned parts = std::min(dos::host::processors_available(), most_parts);
  if (parts < 3) GTEST_SKIP() << "with fewer than 3 processors a run lists in fewer than 3 parts";
  const qtest::Ext_dir dir(long_names);
  if (!dir.why_not().empty()) GTEST_SKIP() << dir.why_not();
  const std::optional<qtest::Chosen> c = qtest::choose(dir, parts);
  ASSERT_TRUE(c) << "no names fall in the parts the case needs";
  dir.make(c->kept1);
  dir.make(c->kept2);
  fs::resize_file(dir.at(c->kept1), 1000000);
  fs::resize_file(dir.at(c->kept2), 2000000);
  const std::string drives = "C=" + dir.tree().at("c") + ";D=" + fs::path(dir.path()).parent_path().string();
  // The name that comes and goes is empty: it may count as a file, never
  // as bytes.
  auto done_with = [](const std::string& files) {
    return entries() + e2e::summary(e2e::after("3,000,000"), e2e::after(files));
  };
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    while (!stop) {
      dir.make(c->moved);
      fs::remove(dir.at(c->moved));
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int runs = 0;
  std::string wrong;
  for (; runs < 100 && wrong.empty() && std::chrono::steady_clock::now() < until; ++runs) {
    dir.tree().write("c/LISTS/LIST.TXT", list_text);
    const qtest::Result r = qtest::run_binary(drives, {e2e::list_arg, "D:\\FILES"});
    const std::string list = dir.tree().read("c/LISTS/LIST.TXT");
    if (r.err != e2e::completed() || (list != done_with("2") && list != done_with("3"))) wrong = r.err + list;
  }
  stop = true;
  churn.join();
  EXPECT_EQ(wrong, "") << "run " << runs << " of " << c->kept1 << ", " << c->kept2 << " and " << c->moved;
}

}  // namespace
