#include "platform/dir_index.h"

#include <algorithm>

#include "platform/dos_path.h"
#include "platform/wildcard.h"

namespace dos {
namespace {

constexpr std::uint32_t none = UINT32_MAX;

std::uint64_t hash_of(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

Dir_index::Dir_index(const std::string& host_dir) : dir_(host_dir) {
  dir_.each([this](std::string_view name, host::Hint hint) { add(name, hint); });
  build_table();
}

void Dir_index::add(std::string_view name, host::Hint hint) {
  entries_.push_back({static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), none, hint});
  names_ += name;
  folded_ += fold(name);
}

std::string_view Dir_index::name_of(std::uint32_t entry) const {
  return std::string_view(names_).substr(entries_[entry].at, entries_[entry].length);
}

// Open addressing over the folded names; entries of one folded name are
// chained in byte order of their names, so the first is the one to pick
// when no name matches exactly.
void Dir_index::build_table() {
  std::size_t size = 16;
  while (size < entries_.size() * 2) size *= 2;
  slots_.assign(size, 0);
  for (std::uint32_t e = 0; e < entries_.size(); ++e) {
    std::string_view folded = std::string_view(folded_).substr(entries_[e].at, entries_[e].length);
    std::size_t slot = hash_of(folded) & (size - 1);
    while (slots_[slot] != 0 &&
           std::string_view(folded_).substr(entries_[slots_[slot] - 1].at, entries_[slots_[slot] - 1].length) != folded) {
      slot = (slot + 1) & (size - 1);
    }
    if (slots_[slot] == 0) {
      slots_[slot] = e + 1;
      continue;
    }
    std::uint32_t* link = &slots_[slot];
    std::uint32_t head = *link - 1;
    if (name_of(e) < name_of(head)) {
      entries_[e].next_same_fold = head;
      *link = e + 1;
      continue;
    }
    while (entries_[head].next_same_fold != none && name_of(entries_[head].next_same_fold) < name_of(e)) {
      head = entries_[head].next_same_fold;
    }
    entries_[e].next_same_fold = entries_[head].next_same_fold;
    entries_[head].next_same_fold = e;
  }
}

std::uint32_t Dir_index::find_fold(std::string_view folded) const {
  std::size_t slot = hash_of(folded) & (slots_.size() - 1);
  while (slots_[slot] != 0) {
    std::uint32_t e = slots_[slot] - 1;
    if (std::string_view(folded_).substr(entries_[e].at, entries_[e].length) == folded) return e;
    slot = (slot + 1) & (slots_.size() - 1);
  }
  return none;
}

std::uint32_t Dir_index::pick(std::uint32_t first, std::string_view name) const {
  for (std::uint32_t e = first; e != none; e = entries_[e].next_same_fold) {
    if (name_of(e) == name) return e;
  }
  return first;
}

bool Dir_index::measure(std::uint32_t entry, std::vector<Match>& out) const {
  std::string_view name = name_of(entry);
  if (name.empty() || name[0] == '.') return false;
  if (entries_[entry].hint == host::Hint::directory || entries_[entry].hint == host::Hint::other) return false;
  host::Status status = dir_.status_of(std::string(name));
  if (status.kind != host::Kind::file) return false;
  out.push_back({std::string(name), status.size});
  return true;
}

std::vector<Dir_index::Match> Dir_index::find(std::string_view pattern) const {
  std::vector<Match> out;
  if (!has_wildcards(pattern)) {
    std::uint32_t first = find_fold(fold(pattern));
    if (first != none) measure(pick(first, pattern), out);
    return out;
  }
  for (std::uint32_t e = 0; e < entries_.size(); ++e) {
    if (wild_match(pattern, name_of(e))) measure(e, out);
  }
  std::sort(out.begin(), out.end(), [](const Match& a, const Match& b) { return a.name < b.name; });
  return out;
}

}  // namespace dos
