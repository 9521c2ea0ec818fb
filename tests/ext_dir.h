// A directory on an ext2, ext3 or ext4 filesystem that was once large
// and holds few names now, for the tests of its listing in parts: its
// places in a listing are hashes of its names, and the names that a test
// picks by their places fall in the parts it needs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "tests/support.h"

namespace qtest {

// In the temporary tree where that is on such a filesystem, else on an
// image of one mounted for the test, which takes root.
class Ext_dir {
 public:
  // Grown by long_names names of 250 bytes, then emptied: it keeps its
  // index of hashes, and its size, when its names go again.
  explicit Ext_dir(int long_names);
  ~Ext_dir();
  Ext_dir(const Ext_dir&) = delete;
  Ext_dir& operator=(const Ext_dir&) = delete;

  // Why there is no such directory, or empty when there is.
  const std::string& why_not() const { return why_not_; }
  // The tree it lies in, as FILES or as mnt/FILES.
  const Temp_tree& tree() const { return tree_; }
  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  void make(const std::string& name) const;
  // The own place of every entry, as one listing from the start tells it:
  // the place told after the entry before.
  std::map<std::string, std::uint64_t> places() const;

 private:
  Temp_tree tree_;
  std::string path_;
  std::string why_not_;
  bool mounted_ = false;
};

// Names of 8.3 form chosen by their places among parts parts of equal
// shares: moved lies in a part after the first, that no kept name shares,
// nor any part between the first and it; the two kept names share a later
// part, not the last; earlier lies in the first part and later in a part
// after the kept names'.  None of them is left in the directory.
struct Chosen {
  std::string moved, kept1, kept2, earlier, later;
  unsigned part;  // moved's
};
std::optional<Chosen> choose(const Ext_dir& dir, unsigned parts);

}  // namespace qtest
