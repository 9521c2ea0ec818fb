// A directory listed in parts while a name comes, goes or moves: every
// entry there throughout the listing is listed exactly once, and nothing
// that was never there is listed.  The directory was once large and holds
// few names now, so most parts hold none, and a part that holds none reads
// on into the next part's range.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/host_filesystem.h"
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
constexpr std::uint64_t hashed_end = 0x7fffffffffffffffull;
constexpr std::uint64_t step = hashed_end / parts;
constexpr unsigned long ext_magic = 0xEF53;

unsigned part_of(std::uint64_t place) { return static_cast<unsigned>(std::min<std::uint64_t>(place / step, parts - 1)); }

bool on_ext(const std::string& path) {
  struct statfs st;
  return ::statfs(path.c_str(), &st) == 0 && static_cast<unsigned long>(st.f_type) == ext_magic;
}

// A directory on an ext2/3/4 filesystem: in the temporary tree where that
// is one, else on an image of one mounted for the test, which takes root.
class Ext_dir {
 public:
  Ext_dir() {
    if (on_ext(tree_.at(""))) {
      path_ = tree_.at("FILES");
    } else if (::geteuid() != 0) {
      why_not_ = "the temporary tree is on no ext2/3/4 filesystem, and mounting an image of one takes root";
      return;
    } else {
      tree_.sized("ext.img", 32 << 20);
      tree_.dir("mnt");
      const std::string made = "mkfs.ext4 -q -F '" + tree_.at("ext.img") + "' >/dev/null 2>&1 && mount -o loop '" +
                               tree_.at("ext.img") + "' '" + tree_.at("mnt") + "' 2>/dev/null";
      if (std::system(made.c_str()) != 0) {
        why_not_ = "the temporary tree is on no ext2/3/4 filesystem, and an image of one cannot be mounted here";
        return;
      }
      mounted_ = true;
      path_ = tree_.at("mnt/FILES");
    }
    fs::create_directory(path_);
    // Grown past its first block, it keeps its index of hashes when its
    // names go again.
    for (int i = 0; i < 300; ++i) make(long_name(i));
    for (int i = 0; i < 300; ++i) fs::remove(at(long_name(i)));
  }
  ~Ext_dir() {
    if (mounted_) [[maybe_unused]] const int gone = std::system(("umount '" + tree_.at("mnt") + "'").c_str());
  }
  Ext_dir(const Ext_dir&) = delete;
  Ext_dir& operator=(const Ext_dir&) = delete;

  const std::string& why_not() const { return why_not_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  void make(const std::string& name) const { std::fclose(std::fopen(at(name).c_str(), "w")); }

  // The own place of every entry, as one listing from the start tells it:
  // the place told after the entry before.
  std::map<std::string, std::uint64_t> places() const {
    std::map<std::string, std::uint64_t> found;
    std::vector<char> block(1 << 16);
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    std::uint64_t place = 0;
    for (long got; (got = ::syscall(SYS_getdents64, fd, block.data(), block.size())) > 0;) {
      for (long at = 0; at < got;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(block.data() + at);
        at += d->d_reclen;
        found[d->d_name] = place;
        place = static_cast<std::uint64_t>(d->d_off);
      }
    }
    ::close(fd);
    return found;
  }

 private:
  static std::string long_name(int i) { return "LONG" + std::to_string(i) + std::string(100, 'x'); }

  qtest::Temp_tree tree_;
  std::string path_;
  std::string why_not_;
  bool mounted_ = false;
};

// The names a case needs, chosen by their places: moved lies in a part
// after the first, that no kept name shares and no part between the first
// and it; the two kept names share a later part; earlier lies in the
// first part and later in a part after the kept names'.
struct Chosen {
  std::string moved, kept1, kept2, earlier, later;
  unsigned part;  // moved's
};

std::optional<Chosen> choose(const Ext_dir& dir) {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {
    names.push_back("C" + std::to_string(i) + ".DAT");
    dir.make(names.back());
  }
  const std::map<std::string, std::uint64_t> places = dir.places();
  std::vector<std::vector<std::string>> in_part(parts);
  std::vector<std::pair<std::uint64_t, std::string>> by_place;
  for (const std::string& name : names) by_place.emplace_back(places.at(name), name);
  std::sort(by_place.begin(), by_place.end());
  for (const auto& [place, name] : by_place) in_part[part_of(place)].push_back(name);
  Chosen c;
  for (const std::string& name : names) fs::remove(dir.at(name));
  if (in_part[0].empty()) return std::nullopt;
  c.earlier = in_part[0].front();
  c.part = 1;
  while (c.part < parts && in_part[c.part].empty()) ++c.part;
  if (c.part == parts) return std::nullopt;
  c.moved = in_part[c.part].front();
  for (unsigned q = c.part + 1; q + 1 < parts; ++q) {
    if (in_part[q].size() < 2) continue;
    for (unsigned r = q + 1; r < parts; ++r) {
      if (in_part[r].empty()) continue;
      c.kept1 = in_part[q][0];
      c.kept2 = in_part[q][1];
      c.later = in_part[r].front();
      return c;
    }
  }
  return std::nullopt;
}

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
  const Ext_dir dir;
  if (!dir.why_not().empty()) GTEST_SKIP() << dir.why_not();
  const std::optional<Chosen> c = choose(dir);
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
  const Ext_dir dir;
  if (!dir.why_not().empty()) GTEST_SKIP() << dir.why_not();
  const std::optional<Chosen> c = choose(dir);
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
