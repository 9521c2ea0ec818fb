#include "platform/dir_index.h"

#include <algorithm>
#include <cerrno>

#include "platform/dos_path.h"
#include "platform/wildcard.h"

namespace dos {
namespace {

constexpr std::uint32_t none = UINT32_MAX;

std::uint64_t folded_hash(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(fold(c))) * 1099511628211ull;
  return h;
}

std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

bool same_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

void sort_by_name(std::vector<Dir_index::Match>& matches) {
  std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
}

}  // namespace

Dir_index::Dir_index(const std::string& host_dir, Faults* faults) : dir_(host_dir), faults_(faults) {
  error_ = dir_.each([this](std::string_view name, host::Hint hint) { add(name, hint); });
  if (error_ == 0 && faults_ != nullptr && faults_->next_fails(Faults::listing)) error_ = EIO;
  if (error_ != 0) entries_.clear();
  build_table();
  found_.assign(entries_.size(), false);
}

void Dir_index::add(std::string_view name, host::Hint hint) {
  entries_.push_back({static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), none, hint});
  names_ += name;
}

std::string_view Dir_index::name_of(std::uint32_t entry) const {
  return std::string_view(names_).substr(entries_[entry].at, entries_[entry].length);
}

std::string_view Dir_index::name_of(const Slot& slot) const {
  return std::string_view(names_).substr(slot.at, slot.length);
}

Dir_index::Slot Dir_index::slot_for(std::uint32_t entry, std::uint32_t tag, bool alone) const {
  const Entry& e = entries_[entry];
  return Slot{tag, entry + 1, e.at, static_cast<std::uint16_t>(e.length), alone, e.hint};
}

// Open addressing over the folded names; entries of one folded name are
// chained in byte order of their names, so the first is the one to pick
// when no name matches exactly.
void Dir_index::build_table() {
  std::size_t size = 16;
  while (size < entries_.size() * 2) size *= 2;
  // Reserved first, so that the hint comes before the table is touched.
  slots_.reserve(size);
  host::prefer_large_pages(slots_.data(), size * sizeof(Slot));
  slots_.assign(size, Slot{});
  // Every name's hash first, so that the slot of a name a little further
  // on can be fetched from memory while this one is placed.
  constexpr std::size_t ahead = 16;
  std::vector<std::uint64_t> hashes(entries_.size());
  for (std::uint32_t e = 0; e < entries_.size(); ++e) hashes[e] = folded_hash(name_of(e));
  for (std::uint32_t e = 0; e < entries_.size(); ++e) {
    if (e + ahead < entries_.size()) __builtin_prefetch(&slots_[hashes[e + ahead] & (size - 1)]);
    std::string_view name = name_of(e);
    std::size_t slot = slot_of(name, hashes[e]);
    if (slots_[slot].entry == 0) {
      slots_[slot] = slot_for(e, tag_of(hashes[e]), true);
      continue;
    }
    slots_[slot].alone = false;
    std::uint32_t head = slots_[slot].entry - 1;
    if (name < name_of(head)) {
      entries_[e].next_same_fold = head;
      slots_[slot] = slot_for(e, slots_[slot].tag, false);
      continue;
    }
    while (entries_[head].next_same_fold != none && name_of(entries_[head].next_same_fold) < name) {
      head = entries_[head].next_same_fold;
    }
    entries_[e].next_same_fold = entries_[head].next_same_fold;
    entries_[head].next_same_fold = e;
  }
}

// The slot of the name's folded name, or the free slot where it would go;
// hash is the folded name's hash.
std::size_t Dir_index::slot_of(std::string_view name, std::uint64_t hash) const {
  const std::uint32_t tag = tag_of(hash);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot].entry != 0 && !(slots_[slot].tag == tag && same_fold(name_of(slots_[slot]), name))) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

std::uint32_t Dir_index::pick(std::uint32_t first, std::string_view name) const {
  for (std::uint32_t e = first; e != none; e = entries_[e].next_same_fold) {
    if (name_of(e) == name) return e;
  }
  return first;
}

// Adds entry e, of this name and hint, to out when it is a regular file;
// returns 0 or the error of its status query.
int Dir_index::measure(std::uint32_t e, std::string_view name, host::Hint hint, std::vector<Match>& out) const {
  if (name.empty() || name[0] == '.') return 0;
  if (hint == host::Hint::directory || hint == host::Hint::other) return 0;
  host::Status status = dir_.status_of(name);
  if (faults_ != nullptr && faults_->next_fails(Faults::status)) status = host::Status{host::Kind::missing, 0, EIO, {}};
  if (status.kind == host::Kind::file) out.push_back({std::string(name), status.size, e, status.id});
  return status.error;
}

std::uint64_t Dir_index::prefetch(std::string_view pattern) const {
  if (has_wildcards(pattern)) return 0;
  const std::uint64_t hash = folded_hash(pattern);
  __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  return hash;
}

void Dir_index::prefetch_name(std::uint64_t token) const {
  const Slot& slot = slots_[token & (slots_.size() - 1)];
  if (slot.entry != 0) __builtin_prefetch(names_.data() + slot.at);
}

int Dir_index::find(std::string_view pattern, std::vector<Match>& out) const {
  out.clear();
  if (error_ != 0) return error_;
  if (!has_wildcards(pattern)) {
    const Slot& slot = slots_[slot_of(pattern, folded_hash(pattern))];
    if (slot.entry == 0) return 0;
    if (slot.alone) return measure(slot.entry - 1, name_of(slot), slot.hint, out);
    std::uint32_t e = pick(slot.entry - 1, pattern);
    return measure(e, name_of(e), entries_[e].hint, out);
  }
  for (std::uint32_t e = 0; e < entries_.size(); ++e) {
    if (!wild_match(pattern, name_of(e))) continue;
    if (int error = measure(e, name_of(e), entries_[e].hint, out); error != 0) return error;
  }
  sort_by_name(out);
  return 0;
}

void Dir_index::mark_found(const std::vector<Match>& matches) {
  for (const Match& m : matches) found_[m.entry] = true;
}

int Dir_index::never_found(std::vector<Match>& out) const {
  out.clear();
  if (error_ != 0) return error_;
  for (std::uint32_t e = 0; e < entries_.size(); ++e) {
    if (found_[e]) continue;
    if (int error = measure(e, name_of(e), entries_[e].hint, out); error != 0) return error;
  }
  sort_by_name(out);
  return 0;
}

}  // namespace dos
