#include "platform/dir_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/byte_words.h"
#include "platform/dos_path.h"
#include "platform/host_process.h"
#include "platform/packed_names.h"
#include "platform/thread_group.h"
#include "platform/unicode.h"
#include "platform/wildcard.h"

namespace dos {
namespace {

constexpr std::uint32_t none = UINT32_MAX;
// In find_each, the slot of a pattern that find answers: one of a listing
// that failed, one that is not ASCII, one with wildcards.
constexpr std::size_t no_slot = SIZE_MAX;

// Below this many entries a table is built faster than threads start.
constexpr std::uint32_t build_in_parts_from = 1u << 15;
// A directory listed in parts has one for each so many of its bytes
// (some thousands of entries: fewer are listed sooner than a thread
// starts), and no more than a listing of a million entries gains by.
constexpr std::uint64_t part_bytes = 256 * 1024;
constexpr unsigned most_parts = 16;

// A slot's word: the entry + 1 in the low bits, then the flags.
constexpr std::uint32_t entry_bits = 28;
constexpr std::uint32_t entry_mask = (1u << entry_bits) - 1;
constexpr std::uint32_t alone_flag = 1u << 28;
constexpr int hint_shift = 29;  // two bits
constexpr std::uint32_t long_flag = 1u << 31;  // the slot holds not all of the key, or not the name
static_assert(alone_flag == entry_mask + 1 && hint_shift == entry_bits + 1 && long_flag == 1u << (hint_shift + 2),
              "the entry, the flags and the hint share the slot's word without overlapping");
static_assert(static_cast<unsigned>(host::Hint::unknown) < 4, "every hint fits the slot's two bits");

// Up to n (at most eight) bytes of s from at on, as a word, the first in
// the low bits; zero where s has none.
std::uint64_t word_at(std::string_view s, std::size_t at, std::size_t n = 8) {
  if (at >= s.size()) return 0;
  n = std::min(n, s.size() - at);
  const char* p = s.data() + at;
  if (n == 8) return words::load(p);
  if (n >= 4) {
    // The first four and the last four, which may overlap.
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + n - 4, sizeof last);
    if constexpr (std::endian::native == std::endian::big) {
      first = __builtin_bswap32(first);
      last = __builtin_bswap32(last);
    }
    return first | static_cast<std::uint64_t>(last) << (8 * (n - 4));
  }
  auto byte = [p](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// The slot's name as two words, as word_at gives them.
std::uint64_t low_word(const char (&name)[12]) { return word_at(std::string_view(name, 12), 0); }
std::uint32_t high_word(const char (&name)[12]) { return static_cast<std::uint32_t>(word_at(std::string_view(name, 12), 8, 4)); }

// The length of a name held NUL-padded in a slot: the first zero byte.
std::size_t inline_length(const char (&name)[12]) {
  if (const std::uint64_t z = words::below(low_word(name), 1); z != 0) return static_cast<std::size_t>(std::countr_zero(z)) / 8;
  if (const std::uint64_t z = words::below(high_word(name) | 0xffffffff00000000ull, 1); z != 0) {
    return 8 + static_cast<std::size_t>(std::countr_zero(z)) / 8;
  }
  return 12;
}

// A hash of the folded name, eight bytes at a time, its bits mixed at the
// end so that the low ones, which pick the slot, depend on all of them.
// A name of 9 to 16 bytes, an 8.3 name among them, is two words, the
// second overlapping the first.
std::uint64_t folded_hash(std::string_view s) {
  constexpr std::uint64_t odd = 0x9e3779b97f4a7c15ull;
  std::uint64_t h = s.size();
  if (s.size() > 8 && s.size() <= 16) {
    h = (h ^ words::fold(words::load(s.data()))) * odd;
    h = (h ^ words::fold(words::load(s.data() + s.size() - 8))) * odd;
  } else {
    for (std::size_t at = 0; at < s.size(); at += 8) h = (h ^ words::fold(word_at(s, at))) * odd;
  }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  return h ^ (h >> 32);
}

void sort_by_name(std::vector<Dir_index::Match>& matches) {
  std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
}

}  // namespace

// A listing read on one thread and indexed on another, handed over a
// batch of names at a time: reading a large directory is mostly the
// kernel's work, and indexing its names need not wait for the last.
class Dir_index::Handover {
 public:
  using Batch = Packed_names;  // the names, their hints for marks
  static constexpr std::size_t batch_entries = 4096;

  // On the reading thread.
  void add(std::string_view name, host::Hint hint) {
    filling_.add(name, static_cast<std::uint8_t>(hint));
    if (filling_.count() == batch_entries) hand_over();
  }
  // Told in any case, so that the indexing thread never waits for more:
  // a last batch that cannot be handed over fails the listing.
  void finish(int error, std::exception_ptr failure) noexcept {
    try {
      hand_over();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
    failure_ = std::move(failure);
    finished_ = true;
    ready_.notify_one();
  }

  // On the indexing thread: false once the listing is over and every
  // batch taken.
  bool take(Batch& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return finished_ || !full_.empty(); });
    if (full_.empty()) return false;
    batch = std::move(full_.front());
    full_.pop_front();
    return true;
  }
  int error() const { return error_; }
  const std::exception_ptr& failure() const { return failure_; }

 private:
  void hand_over() {
    if (filling_.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    full_.push_back(std::move(filling_));
    filling_ = Batch{};
    ready_.notify_one();
  }

  Batch filling_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Batch> full_;
  bool finished_ = false;
  int error_ = 0;
  std::exception_ptr failure_;
};

void Dir_index::check_abandoned() const {
  if (abandoned_ != nullptr && abandoned_->load(std::memory_order_relaxed)) throw Abandoned{};
}

// With builders above 1, a large directory is read in parts at once
// where the host can, and any other on a thread of its own while its
// names are indexed.
int Dir_index::list(unsigned builders, std::uint64_t dir_bytes) {
  if (builders < 2) return list_in_turn();
  const auto parts = static_cast<unsigned>(std::min<std::uint64_t>({builders, most_parts, dir_bytes / part_bytes}));
  if (parts >= 2) {
    const std::optional<int> listed =
        dir_.each_in_parts(parts, [this](std::string_view name, host::Hint hint) { add_listed(name, hint); });
    if (listed) return *listed;
  }
  return list_handing_over();
}

int Dir_index::list_in_turn() {
  return dir_.each([this](std::string_view name, host::Hint hint) { add_listed(name, hint); });
}

void Dir_index::add_listed(std::string_view name, host::Hint hint) {
  check_abandoned();
  add(name, hint);
}

// Name lengths beyond 16 bits fail the index, as add says, on either way.
int Dir_index::list_handing_over() {
  Handover handover;
  Thread_group threads(2);  // the indexing here, the reading on a thread
  const bool reading = threads.start(1, [this, &handover] {
    int error = 0;
    std::exception_ptr failure;
    try {
      error = dir_.each([&](std::string_view name, host::Hint hint) {
        check_abandoned();
        if (name.size() > UINT16_MAX) throw std::bad_alloc();
        handover.add(name, hint);
      });
    } catch (...) {
      failure = std::current_exception();
    }
    handover.finish(error, std::move(failure));
  });
  if (!reading) return list_in_turn();
  threads.run(0, [this, &handover] {
    try {
      for (Handover::Batch batch; handover.take(batch);) {
        batch.each([this](std::string_view name, std::uint8_t hint) { add(name, static_cast<host::Hint>(hint)); });
      }
    } catch (...) {
      // The reader still hands over what it reads: taken and let go.
      for (Handover::Batch batch; handover.take(batch);) {
      }
      throw;
    }
  });
  threads.finish();
  if (handover.failure()) std::rethrow_exception(handover.failure());
  return handover.error();
}

Dir_index::Dir_index(const std::string& host_dir, Faults* faults, Hidden hidden, unsigned builders,
                     const std::atomic<bool>* abandoned)
    : dir_(host_dir), faults_(faults), hidden_(std::move(hidden)), abandoned_(abandoned) {
  const std::uint64_t dir_bytes = dir_.own_size();
  make_room(dir_bytes);
  error_ = list(builders, dir_bytes);
  if (error_ == 0 && faults_ != nullptr && faults_->next_fails(Faults::listing)) error_ = EIO;
  if (error_ != 0) entries_.clear();
  build_table(builders);
  found_.assign(entries_.size(), false);
}

// Room for the entries of a directory that takes dir_bytes, as many as
// there would be at 16 bytes each, and their names at half of them: more
// than most filesystems hold there, and room that is never written to
// costs no memory.  Growing instead copies the arrays, and writes the
// memory they take twice over, several times while a large directory is
// listed.  A size beyond any directory's is not taken at its word.
void Dir_index::make_room(std::uint64_t dir_bytes) {
  const std::uint64_t bytes = std::min<std::uint64_t>(dir_bytes, std::uint64_t{1} << 28);
  entries_.reserve(static_cast<std::size_t>(bytes / 16));
  names_.reserve(static_cast<std::size_t>(bytes / 2));
}

void Dir_index::add(std::string_view name, host::Hint hint) {
  std::string key;
  if (!unicode::is_ascii(name)) {
    if (unicode::valid_utf8(name)) {
      key = unicode::name_key(name);
    } else {
      ++byte_names_;
    }
  }
  // Entry numbers, name offsets and lengths are kept in 28, 32 and 16
  // bits: a listing beyond them is more than this index can hold.
  if (entries_.size() >= entry_mask || names_.size() + name.size() + key.size() > UINT32_MAX ||
      name.size() > UINT16_MAX || key.size() > UINT16_MAX) {
    throw std::bad_alloc();
  }
  entries_.push_back({static_cast<std::uint32_t>(names_.size()), static_cast<std::uint16_t>(name.size()),
                      static_cast<std::uint16_t>(key.size()), none, hint});
  names_ += name;
  names_ += key;
}

std::string_view Dir_index::name_of(std::uint32_t entry) const {
  return std::string_view(names_).substr(entries_[entry].at, entries_[entry].length);
}

std::string_view Dir_index::key_of(std::uint32_t entry) const {
  const Entry& e = entries_[entry];
  if (e.key_length == 0) return name_of(entry);
  return std::string_view(names_).substr(e.at + e.length, e.key_length);
}

std::string_view Dir_index::name_of(const Slot& slot) const {
  if (slot.word & long_flag) return name_of(entry_of(slot));
  return std::string_view(slot.name, inline_length(slot.name));
}

Dir_index::Slot Dir_index::slot_for(std::uint32_t entry, bool alone) const {
  const std::string_view key = key_of(entry);
  Slot slot{};
  key.copy(slot.name, std::min(key.size(), inline_bytes));
  const bool whole = key.size() <= inline_bytes && entries_[entry].key_length == 0;
  slot.word = (entry + 1) | (alone ? alone_flag : 0) | (static_cast<std::uint32_t>(entries_[entry].hint) << hint_shift) |
              (whole ? 0 : long_flag);
  return slot;
}

std::uint32_t Dir_index::entry_of(const Slot& slot) { return (slot.word & entry_mask) - 1; }

host::Hint Dir_index::hint_of(const Slot& slot) { return static_cast<host::Hint>((slot.word >> hint_shift) & 3); }

// Whether the slot is that of the folded key; key_low and key_high are
// the key's folded first bytes.
bool Dir_index::slot_holds(const Slot& slot, std::string_view key, std::uint64_t key_low,
                           std::uint32_t key_high) const {
  if (words::fold(low_word(slot.name)) != key_low || static_cast<std::uint32_t>(words::fold(high_word(slot.name))) != key_high) {
    return false;
  }
  if (!(slot.word & long_flag)) return key.size() <= inline_bytes && inline_length(slot.name) == key.size();
  return same_fold(key_of(entry_of(slot)), key);
}

// Runs part(0) to part(parts - 1), each on a thread of its own, the
// caller's among them; parts that get no thread run on the caller's.
// What a part throws is thrown again once every part is done.
void run_parts(unsigned parts, const std::function<void(unsigned)>& part) {
  Thread_group threads(parts);
  unsigned started = 1;
  while (started < parts && threads.start(started, [&part, started] { part(started); })) ++started;
  threads.run(0, [&part] { part(0); });
  for (unsigned p = started; p < parts; ++p) threads.run(p, [&part, p] { part(p); });
  threads.finish();
}

// Open addressing over the folded keys; entries of one folded key are
// chained in byte order of their names, so that among the names equally
// like a pattern the first is the one to pick.
//
// A large directory's table is built by several threads: each owns a
// stretch of the slots and places the entries whose probe starts there
// and ends before the stretch does, in entry order.  An entry whose probe
// runs past its stretch is placed after them, in entry order too.  Every
// entry of a key starts at the same slot, and each entry sits at the
// first free slot from its start at the time it was placed; the chains
// are put in byte order once every entry is placed: the table answers as
// one built entry by entry does.
void Dir_index::build_table(unsigned builders) {
  std::size_t size = 16;
  while (size < entries_.size() + entries_.size() / 2) size *= 2;
  slots_ = std::make_unique_for_overwrite<Slot[]>(size);
  slot_count_ = size;
  host::prefer_large_pages(slots_.get(), size * sizeof(Slot));
  const auto count = static_cast<std::uint32_t>(entries_.size());
  const unsigned parts = count < build_in_parts_from ? 1 : std::max(1u, builders);
  if (parts == 1) return place_in_order();
  std::vector<std::vector<std::size_t>> shared(parts + 1);  // the last for the entries spilled
  auto first_slot = [&](unsigned part) { return size / parts * part; };
  auto last_slot = [&](unsigned part) { return part + 1 == parts ? size : first_slot(part + 1); };
  // Where each entry's probe starts: all of its hash that a probe uses,
  // in half the memory that each builder reads through.
  std::vector<std::uint32_t> homes(count);
  run_parts(parts, [&](unsigned part) {
    std::fill(&slots_[first_slot(part)], &slots_[0] + last_slot(part), Slot{});
    for (std::uint32_t e = count / parts * part; e < (part + 1 == parts ? count : count / parts * (part + 1)); ++e) {
      homes[e] = static_cast<std::uint32_t>(folded_hash(key_of(e)) & (size - 1));
    }
  });
  std::vector<std::vector<std::uint32_t>> spilled(parts);
  run_parts(parts, [&](unsigned part) {
    const std::size_t first = first_slot(part);
    const std::size_t last = last_slot(part);
    // The stretch's own entries are found a few ahead of the one placed,
    // and their slots and entries fetched from memory meanwhile: most
    // entries are other stretches'.
    std::uint32_t scout = 0;
    auto next_own = [&] {
      for (; scout < count; ++scout) {
        if (homes[scout] < first || homes[scout] >= last) continue;
        __builtin_prefetch(&slots_[homes[scout]]);
        __builtin_prefetch(&entries_[scout]);
        return scout++;
      }
      return none;
    };
    constexpr std::uint32_t ahead = 16;
    std::array<std::uint32_t, ahead> soon;
    for (std::uint32_t& e : soon) e = next_own();
    for (std::uint32_t i = 0;; i = (i + 1) % ahead) {
      const std::uint32_t e = soon[i];
      if (e == none) break;
      soon[i] = next_own();
      if (!place(e, homes[e], last, shared[part])) spilled[part].push_back(e);
    }
  });
  for (const std::vector<std::uint32_t>& entries : spilled) {
    for (std::uint32_t e : entries) place(e, homes[e], 0, shared[parts]);
  }
  for (const std::vector<std::size_t>& slots : shared) order_chains(slots);
}

// One thread's way: each entry placed in turn, while the hash of one a
// little further on is made and its slot fetched from memory.
void Dir_index::place_in_order() {
  std::fill(slots_.get(), slots_.get() + slot_count_, Slot{});
  constexpr std::uint32_t ahead = 16;
  std::array<std::uint64_t, ahead> soon;
  const auto count = static_cast<std::uint32_t>(entries_.size());
  for (std::uint32_t e = 0; e < std::min(ahead, count); ++e) soon[e] = folded_hash(key_of(e));
  std::vector<std::size_t> shared;
  for (std::uint32_t e = 0; e < count; ++e) {
    const std::uint64_t hash = soon[e % ahead];
    if (e + ahead < count) {
      soon[e % ahead] = folded_hash(key_of(e + ahead));
      __builtin_prefetch(&slots_[soon[e % ahead] & (slot_count_ - 1)]);
    }
    place(e, hash, 0, shared);
  }
  order_chains(shared);
}

// Places entry e at the slot of its key, or the free slot where the key
// goes, unless its probe reaches slot end first (none: it wraps round the
// table); false when it does.  An entry whose key is placed already goes
// in front of its chain, and a slot that so comes to hold a second entry
// is added to shared, for order_chains: a chain kept in byte order as it
// grew would cost time that grows with the square of its length, and a
// directory may hold any number of spellings of one name.
bool Dir_index::place(std::uint32_t e, std::uint64_t hash, std::size_t end, std::vector<std::size_t>& shared) {
  const std::size_t at = slot_of(key_of(e), hash, end);
  if (end != 0 && at == end) return false;
  Slot& slot = slots_[at];
  if (slot.word == 0) {
    slot = slot_for(e, true);
    return true;
  }
  if (slot.word & alone_flag) shared.push_back(at);
  entries_[e].next_same_fold = entry_of(slot);
  slot = slot_for(e, false);
  return true;
}

// Puts the chain of each of these slots in byte order of its names.
void Dir_index::order_chains(std::span<const std::size_t> shared) {
  std::vector<std::uint32_t> chain;
  for (std::size_t at : shared) {
    chain.clear();
    for (std::uint32_t e = entry_of(slots_[at]); e != none; e = entries_[e].next_same_fold) chain.push_back(e);
    std::sort(chain.begin(), chain.end(), [this](std::uint32_t a, std::uint32_t b) { return name_of(a) < name_of(b); });
    for (std::size_t i = 0; i < chain.size(); ++i) {
      entries_[chain[i]].next_same_fold = i + 1 < chain.size() ? chain[i + 1] : none;
    }
    slots_[at] = slot_for(chain.front(), false);
  }
}

// The slot of the folded key, or the free slot where it would go; hash
// is the folded key's hash, of which only the bits of a slot number
// count.  A probe that comes to slot end stops there
// and returns end; one with end 0 wraps round the table.
std::size_t Dir_index::slot_of(std::string_view key, std::uint64_t hash, std::size_t end) const {
  const std::uint64_t key_low = words::fold(word_at(key, 0));
  const auto key_high = static_cast<std::uint32_t>(words::fold(word_at(key, 8, 4)));
  const std::size_t mask = slot_count_ - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot].word != 0 && !slot_holds(slots_[slot], key, key_low, key_high)) {
    if (slot + 1 == end) return end;
    slot = (slot + 1) & mask;
  }
  return slot;
}

// The first entry of the folded key's chain, or none.
std::uint32_t Dir_index::first_of(std::string_view key) const {
  const Slot& slot = slots_[slot_of(key, folded_hash(key))];
  return slot.word == 0 ? none : entry_of(slot);
}

// Whether a find asks the host for the status of an entry of this name
// and hint: a regular file, or a link to one, may be behind it.
bool Dir_index::worth_asking(std::string_view name, host::Hint hint) {
  if (name.empty() || name[0] == '.') return false;
  return hint != host::Hint::directory && hint != host::Hint::other;
}

// Adds entry e, of this name and hint, to out when it is a regular file
// that is not hidden; returns 0 or the error of its status query.
int Dir_index::measure(std::uint32_t e, std::string_view name, host::Hint hint, std::vector<Match>& out) const {
  if (!worth_asking(name, hint)) return 0;
  host::Status status;
  const int error = dir_.status_of(name, status);
  return measured(e, name, status, error, out);
}

// measure's work once the host has answered its status query.
int Dir_index::measured(std::uint32_t e, std::string_view name, host::Status status, int error,
                        std::vector<Match>& out) const {
  if (faults_ != nullptr && faults_->next_fails(Faults::status)) error = host::failed_status(EIO, status);
  if (status.kind != host::File_kind::file) return error;
  out.push_back({std::string(name), status.size, e, status.id});
  if (hidden_ && hidden_(dir_, out.back())) out.pop_back();
  return 0;
}

// How like the pattern a name of its fold (ASCII or UTF-8) is, the
// pattern as it reads (spelled) and composed: its very bytes, the same
// text composed otherwise, or the same letters in another case.
Dir_index::Likeness Dir_index::likeness(std::string_view name, std::string_view spelled, std::string_view composed) {
  if (name == spelled) return Likeness::same_bytes;
  // An ASCII name is the composition of nothing but itself.
  const bool canonical = unicode::is_ascii(name) ? name == composed : unicode::nfc(name) == composed;
  return canonical ? Likeness::canonical : Likeness::same_fold;
}

// Measures the candidates, most like the pattern first and in byte order
// among the equally like, until one is a file that a search finds: a
// directory, a special file or a hidden file stands aside for the next.
int Dir_index::measure_best(std::vector<Candidate>& candidates, std::vector<Match>& out) const {
  auto before = [this](const Candidate& a, const Candidate& b) {
    return a.likeness != b.likeness ? a.likeness < b.likeness : name_of(a.entry) < name_of(b.entry);
  };
  const std::size_t had = out.size();
  auto try_one = [&](const Candidate& c) { return measure(c.entry, name_of(c.entry), entries_[c.entry].hint, out); };
  if (candidates.empty()) return 0;
  // The best is most often the one found: the others are put in order
  // only when it is not.
  std::iter_swap(candidates.begin(), std::min_element(candidates.begin(), candidates.end(), before));
  if (int error = try_one(candidates.front()); error != 0 || out.size() > had) return error;
  std::sort(candidates.begin() + 1, candidates.end(), before);
  for (auto c = candidates.begin() + 1; c != candidates.end(); ++c) {
    if (int error = try_one(*c); error != 0 || out.size() > had) return error;
  }
  return 0;
}

Dir_index::Lookup Dir_index::prefetch(std::string_view pattern) const {
  // Every index has its table, that of a listing that failed too.
  const Lookup lookup{pattern, folded_hash(pattern)};
  __builtin_prefetch(&slots_[lookup.hash & (slot_count_ - 1)]);
  return lookup;
}

// An ASCII pattern is its own key in every code page: most lookups take
// this way, which reads one slot.
int Dir_index::find(std::string_view pattern, std::vector<Match>& out) const {
  out.clear();
  if (error_ != 0) return error_;
  if (!unicode::is_ascii(pattern)) return find_coded(pattern, out);
  if (has_wildcards(pattern)) return find_all(pattern, pattern, out);
  return find_one(pattern, out);
}

void Dir_index::find_each(std::span<const Lookup> lookups, std::span<Answer> answers) const {
  // The slot of each pattern that is its own key and names one file;
  // no_slot for the others.
  std::array<std::size_t, find_each_most> at;
  const std::size_t count = std::min(lookups.size(), at.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view pattern = lookups[i].pattern;
    const bool own_key = error_ == 0 && unicode::is_ascii(pattern) && !has_wildcards(pattern);
    at[i] = own_key ? slot_of(pattern, lookups[i].hash) : no_slot;
  }
  const std::span<const std::size_t> slots_at = std::span(at).first(count);
  for (std::size_t i = 0; i < count;) {
    if (free_or_alone(at[i])) {
      i = answer_run(slots_at, i, answers);
      continue;
    }
    Answer& answer = answers[i];
    const std::string_view pattern = lookups[i].pattern;
    if (at[i] == no_slot) {
      answer.error = find(pattern, answer.found);
    } else {
      answer.found.clear();
      answer.error = find_at(slots_[at[i]], pattern, answer.found);
    }
    ++i;
  }
  if (count < lookups.size()) find_each(lookups.subspan(count), answers.subspan(count));
}

bool Dir_index::free_or_alone(std::size_t at) const {
  return at != no_slot && (slots_[at].word == 0 || (slots_[at].word & alone_flag) != 0);
}

// Answers the run of patterns from first on whose slots (at) are free or
// hold an entry alone in its fold, their queries made from one loop;
// returns where the run ends.  A pattern of any other slot is found in
// its turn, so the queries keep the patterns' order.
std::size_t Dir_index::answer_run(std::span<const std::size_t> at, std::size_t first, std::span<Answer> answers) const {
  std::array<std::string_view, find_each_most> names;
  std::array<std::size_t, find_each_most> asker;  // the pattern of each query
  std::array<host::Status, find_each_most> statuses;
  std::array<int, find_each_most> errors;
  std::size_t asked = 0;
  std::size_t end = first;
  for (; end < at.size() && free_or_alone(at[end]); ++end) {
    answers[end].found.clear();
    answers[end].error = 0;
    const Slot& slot = slots_[at[end]];
    if (slot.word == 0) continue;
    const std::string_view name = name_of(slot);
    if (!worth_asking(name, hint_of(slot))) continue;
    names[asked] = name;
    asker[asked++] = end;
  }
  dir_.status_each(std::span(names).first(asked), std::span(statuses).first(asked), std::span(errors).first(asked));
  for (std::size_t q = 0; q < asked; ++q) {
    Answer& answer = answers[asker[q]];
    answer.error = measured(entry_of(slots_[at[asker[q]]]), names[q], statuses[q], errors[q], answer.found);
  }
  return end;
}

int Dir_index::find_one(std::string_view pattern, std::vector<Match>& out) const {
  return find_at(slots_[slot_of(pattern, folded_hash(pattern))], pattern, out);
}

// find_one's answer from the slot that its pattern's lookup came to.
int Dir_index::find_at(const Slot& slot, std::string_view pattern, std::vector<Match>& out) const {
  if (slot.word == 0) return 0;
  const std::uint32_t first = entry_of(slot);
  if (slot.word & alone_flag) return measure(first, name_of(slot), hint_of(slot), out);
  std::vector<Candidate> candidates;
  for (std::uint32_t e = first; e != none; e = entries_[e].next_same_fold) {
    candidates.push_back({likeness(name_of(e), pattern, pattern), e});
  }
  return measure_best(candidates, out);
}

// A pattern with other bytes than ASCII: decoded, it is looked up by its
// key; where it is no UTF-8 itself, it is also looked up by its bytes
// among the names that are no UTF-8 either (with wildcards, those names
// are matched by its bytes whatever it is); and a name of its bytes
// (ignoring the case of ASCII letters, as for any name) is the same name
// in any code page.  The pick among them is find_at's.
int Dir_index::find_coded(std::string_view pattern, std::vector<Match>& out) const {
  std::string text;
  const bool decoded = code_page_.decode(pattern, text);
  const bool utf8 = unicode::valid_utf8(pattern);
  const bool by_bytes = !utf8 && byte_names_ > 0;
  const std::string key = decoded ? unicode::name_key(text) : std::string();
  if (has_wildcards(pattern)) return find_all(key, byte_names_ > 0 ? pattern : std::string_view(), out);
  std::vector<Candidate> candidates;
  // Every entry of a chain matches, unless only those of the pattern's
  // bytes do.
  auto consider = [&](std::uint32_t first, auto like, bool bytes_only) {
    for (std::uint32_t e = first; e != none; e = entries_[e].next_same_fold) {
      if (bytes_only && !same_fold(name_of(e), pattern)) continue;
      candidates.push_back({like(name_of(e)), e});
    }
  };
  auto by_its_bytes = [&](std::string_view name) { return name == pattern ? Likeness::same_bytes : Likeness::same_fold; };
  if (decoded) {
    const std::string composed = unicode::nfc(text);
    consider(first_of(key), [&](std::string_view name) { return likeness(name, text, composed); }, false);
  }
  if (by_bytes) consider(first_of(pattern), by_its_bytes, false);
  if (utf8 && !code_page_.is_utf8()) consider(first_of(unicode::name_key(pattern)), by_its_bytes, true);
  return measure_best(candidates, out);
}

// Every entry whose name the key or the bytes match: a name in UTF-8 by
// the key, one that is its own key by the key when it is ASCII, and one
// that is no UTF-8 by the pattern's bytes.  A name in UTF-8 that is not
// its own key is matched by the characters it has composed.
int Dir_index::find_all(std::string_view key, std::string_view bytes, std::vector<Match>& out) const {
  auto matches = [&](std::uint32_t e) {
    const std::string_view name = name_of(e);
    if (entries_[e].key_length != 0) return !key.empty() && wild_match_composed(key, name);
    if (unicode::is_ascii(name)) return !key.empty() && wild_match(key, name);
    return !bytes.empty() && wild_match(bytes, name);
  };
  for (std::uint32_t e = 0; e < entries_.size(); ++e) {
    if (!matches(e)) continue;
    if (int error = measure(e, name_of(e), entries_[e].hint, out); error != 0) return error;
  }
  sort_by_name(out);
  return 0;
}

void Dir_index::mark_found(const std::vector<Match>& matches) {
  constexpr std::size_t at_once = 4096;
  for (const Match& m : matches) marked_.push_back(m.entry);
  if (marked_.size() < at_once) return;
  for (std::uint32_t e : marked_) found_[e] = true;
  marked_.clear();
}

int Dir_index::never_found(std::vector<Match>& out) {
  for (std::uint32_t e : marked_) found_[e] = true;
  marked_.clear();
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
