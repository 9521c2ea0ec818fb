// One directory read once into an index, so that looking up many names
// costs one listing and one query per file found, not a listing per name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace dos {

class Dir_index {
 public:
  struct Match {
    std::string name;
    std::uint64_t size;
  };

  explicit Dir_index(const std::string& host_dir);

  // The regular files (or links to them) that the pattern matches, names
  // starting with "." left out.  Without wildcards that is at most one:
  // the entry of exactly that name, else the first in byte order of those
  // that differ only in letter case.  With wildcards, every match in byte
  // order.
  std::vector<Match> find(std::string_view pattern) const;

 private:
  struct Entry {
    std::uint32_t at;
    std::uint32_t length;
    std::uint32_t next_same_fold;  // another entry of the same folded name, or none
    host::Hint hint;
  };
  // The tag, part of the folded name's hash, lets a probe pass over the
  // slots of other names without reading their entries.
  struct Slot {
    std::uint32_t tag;
    std::uint32_t entry;  // entry + 1 of the first of its folded name, 0 when free
  };

  std::string_view name_of(std::uint32_t entry) const;
  std::size_t slot_of(std::string_view name, std::uint64_t hash) const;
  std::uint32_t find_fold(std::string_view name) const;
  std::uint32_t pick(std::uint32_t first, std::string_view name) const;
  void add(std::string_view name, host::Hint hint);
  void build_table();
  bool measure(std::uint32_t entry, std::vector<Match>& out) const;

  host::Dir dir_;
  std::string names_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
};

}  // namespace dos
