/*
 * Finds or mounts an ext filesystem, swells a directory on it, and samples where names land in its
 * listing. The constructor settles path_, or sets why_not_ and leaves path_ empty, so callers
 * check why_not() before anything else. choose() then creates probe files, reads their offsets
 * through places(), deletes them and sorts the names into equal shares of the offset range.
 */
#include "tests/ext_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace qtest {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t hashed_end = 0x7fffffffffffffffull;
constexpr unsigned long ext_magic = 0xEF53;

bool on_ext(const std::string& path) {
  struct statfs st;
  return ::statfs(path.c_str(), &st) == 0 && static_cast<unsigned long>(st.f_type) == ext_magic;
}

std::string long_name(int i) {
  std::string name = "LONG" + std::to_string(i);
  return name + std::string(250 - name.size(), 'x');
}

}  // namespace

Ext_dir::Ext_dir(int long_names) {
  if (on_ext(tree_.at(""))) {
    path_ = tree_.at("FILES");
  } else if (::geteuid() != 0) {
    why_not_ = "the temporary tree is on no ext2/3/4 filesystem, and mounting an image of one takes root";
    return;
  } else {
    // The image must exist at full size first, since mkfs.ext4 takes its size from it; -N sets how
    // many files it can hold.
    tree_.sized("ext.img", 64 << 20);
    tree_.dir("mnt");
    const std::string made = "mkfs.ext4 -q -F -N 32768 '" + tree_.at("ext.img") + "' >/dev/null 2>&1 && mount -o loop '" +
                             tree_.at("ext.img") + "' '" + tree_.at("mnt") + "' 2>/dev/null";
    if (std::system(made.c_str()) != 0) {
      why_not_ = "the temporary tree is on no ext2/3/4 filesystem, and an image of one cannot be mounted here";
      return;
    }
    // Set only after the mount succeeded, so the destructor, which runs before tree_ is destroyed,
    // unmounts just what was mounted.
    mounted_ = true;
    path_ = tree_.at("mnt/FILES");
  }
  fs::create_directory(path_);
  for (int i = 0; i < long_names; ++i) make(long_name(i));
  // A second loop, because the names must all exist at once for the directory to grow.
  for (int i = 0; i < long_names; ++i) fs::remove(at(long_name(i)));
}

Ext_dir::~Ext_dir() {
  if (mounted_) [[maybe_unused]] const int gone = std::system(("umount '" + tree_.at("mnt") + "'").c_str());
}

void Ext_dir::make(const std::string& name) const { std::fclose(std::fopen(at(name).c_str(), "w")); }

std::map<std::string, std::uint64_t> Ext_dir::places() const {
  std::map<std::string, std::uint64_t> found;
  std::vector<char> block(1 << 16);
  const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
  std::uint64_t place = 0;
  for (long got; (got = ::syscall(SYS_getdents64, fd, block.data(), block.size())) > 0;) {
    for (long at = 0; at < got;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(block.data() + at);
      at += d->d_reclen;
      // d_off points past its own entry, so it belongs to the next one: offsets 50 and 90 give the
      // first two entries places 0 and 50. The value carries over from block to block.
      found[d->d_name] = place;
      place = static_cast<std::uint64_t>(d->d_off);
    }
  }
  ::close(fd);
  return found;
}

// Needs four parts or more, as earlier, moved, the kept pair and later each take a higher part;
// otherwise the result is nullopt.
std::optional<Chosen> choose(const Ext_dir& dir, unsigned parts) {
  const std::uint64_t step = hashed_end / parts;
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {
    names.push_back("C" + std::to_string(i) + ".DAT");
    dir.make(names.back());
  }
  const std::map<std::string, std::uint64_t> places = dir.places();
  std::vector<std::pair<std::uint64_t, std::string>> by_place;
  for (const std::string& name : names) by_place.emplace_back(places.at(name), name);
  for (const std::string& name : names) fs::remove(dir.at(name));
  std::sort(by_place.begin(), by_place.end());
  std::vector<std::vector<std::string>> in_part(parts);
  // The division rounds step down, so the top places can overshoot: with 2 parts, place 2^63 - 2
  // gives 2 and is clamped to 1.
  for (const auto& [place, name] : by_place) in_part[std::min<std::uint64_t>(place / step, parts - 1)].push_back(name);
  if (in_part[0].empty()) return std::nullopt;
  Chosen c;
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

}  // namespace qtest
