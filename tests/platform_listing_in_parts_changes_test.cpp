// A directory listed in parts while a name comes, goes or moves: every
// entry there throughout the listing is listed exactly once, and nothing
// that was never there is listed.  The directory was once large and holds
// few names now, so most parts hold none, and a part that holds none reads
// on into the next part's range.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/host_filesystem.h"
#include "tests/ext_dir.h"
#include "tests/support.h"

namespace {

// The test's stand-in for the C library's directory read, which the
// listing in parts reads by: the armed change is made once, around the
// first read of the part that begins at the armed place.
struct Armed_change {
  std::uint64_t place;
  std::function<void()> before;
  std::function<void()> after;
  std::atomic<bool> made{false};
};
std::atomic<Armed_change*> armed{nullptr};

}  // namespace

extern "C" ssize_t getdents64(int fd, void* buffer, size_t length) noexcept {
  Armed_change* change = armed.load();
  const bool now = change != nullptr && static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_CUR)) == change->place &&
                   !change->made.exchange(true);
  if (now) change->before();
  const long got = ::syscall(SYS_getdents64, fd, buffer, length);
  if (now) change->after();
  return got;
}

namespace {

namespace fs = std::filesystem;

constexpr unsigned parts = 8;
constexpr std::uint64_t step = 0x7fffffffffffffffull / parts;
// Names enough to take the directory past its first block.
constexpr int long_names = 150;

using qtest::Ext_dir;

std::vector<std::string> listed_in_parts(const Ext_dir& dir) {
  std::vector<std::string> listed;
  const dos::host::Dir d(dir.path());
  const std::optional<int> rc = d.each_in_parts(parts, [&](std::string_view name, dos::host::Hint) { listed.emplace_back(name); });
  EXPECT_EQ(rc, std::optional<int>(0));
  return listed;
}

// Each of kept once; nothing but kept and passing, each of these at most once.
void expect_sound(const std::vector<std::string>& listed, const std::vector<std::string>& kept,
                  const std::vector<std::string>& passing) {
  for (const std::string& name : kept) EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1) << name;
  for (const std::string& name : listed) {
    const bool known = std::count(kept.begin(), kept.end(), name) + std::count(passing.begin(), passing.end(), name) > 0;
    EXPECT_TRUE(known) << name << " was never there";
    EXPECT_LE(std::count(listed.begin(), listed.end(), name), 1) << name;
  }
}

enum class Change { gone, made, renamed_earlier, renamed_later };

struct Change_case {
  const char* what;
  Change change;
};

void PrintTo(const Change_case& c, std::ostream* os) { *os << c.what; }

class Listing_in_parts_changing : public testing::TestWithParam<Change_case> {};

// The change is made just as the part of the moving name begins to read,
// after the parts before it have read: they saw the directory without it.
TEST_P(Listing_in_parts_changing, ListsWhatStaysOnce) {
  const Ext_dir dir(long_names);
  if (!dir.why_not().empty()) GTEST_SKIP() << dir.why_not();
  const std::optional<qtest::Chosen> c = qtest::choose(dir, parts);
  ASSERT_TRUE(c) << "no names fall in the parts the case needs";
  dir.make(c->kept1);
  dir.make(c->kept2);
  const Change change = GetParam().change;
  if (change != Change::made) dir.make(c->moved);
  const std::string to = change == Change::renamed_earlier ? c->earlier : c->later;
  Armed_change armed_change{step * c->part, {}, {}};
  switch (change) {
    case Change::gone:
      armed_change.before = [&] { fs::remove(dir.at(c->moved)); };
      armed_change.after = [&] { dir.make(c->moved); };
      break;
    case Change::made:
      armed_change.before = [&] { dir.make(c->moved); };
      armed_change.after = [&] { fs::remove(dir.at(c->moved)); };
      break;
    case Change::renamed_earlier:
    case Change::renamed_later:
      armed_change.before = [&] { fs::rename(dir.at(c->moved), dir.at(to)); };
      armed_change.after = [] {};
      break;
  }
  armed = &armed_change;
  const std::vector<std::string> listed = listed_in_parts(dir);
  armed = nullptr;
  ASSERT_TRUE(armed_change.made) << "no part began at " << armed_change.place;
  expect_sound(listed, {c->kept1, c->kept2}, {c->moved, to});
}

INSTANTIATE_TEST_SUITE_P(Changes, Listing_in_parts_changing,
                         testing::Values(Change_case{"GoneWhileItsPartIsRead", Change::gone},
                                         Change_case{"MadeWhileItsPartIsRead", Change::made},
                                         Change_case{"RenamedIntoTheFirstPart", Change::renamed_earlier},
                                         Change_case{"RenamedIntoALaterPart", Change::renamed_later}),
                         [](const auto& info) { return std::string(info.param.what); });

// The field's case: two names kept and one made and deleted over and over
// while the directory is listed again and again.
TEST(Listing_in_parts_churning, ListsWhatStaysOnceEveryTime) {
  const Ext_dir dir(long_names);
  if (!dir.why_not().empty()) GTEST_SKIP() << dir.why_not();
  const std::optional<qtest::Chosen> c = qtest::choose(dir, parts);
  ASSERT_TRUE(c) << "no names fall in the parts the case needs";
  dir.make(c->kept1);
  dir.make(c->kept2);
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    while (!stop) {
      dir.make(c->moved);
      fs::remove(dir.at(c->moved));
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int wrong = 0;
  int listings = 0;
  for (; listings < 400 && wrong == 0 && std::chrono::steady_clock::now() < until; ++listings) {
    const std::vector<std::string> listed = listed_in_parts(dir);
    const bool once = std::count(listed.begin(), listed.end(), c->kept1) == 1 &&
                      std::count(listed.begin(), listed.end(), c->kept2) == 1 &&
                      std::count(listed.begin(), listed.end(), c->moved) <= 1 && listed.size() <= 3;
    if (!once) ++wrong;
  }
  stop = true;
  churn.join();
  EXPECT_EQ(wrong, 0) << "listing " << listings << " of " << c->kept1 << ", " << c->kept2 << " and " << c->moved
                      << " was wrong";
}

}  // namespace
