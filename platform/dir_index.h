// One directory read once into an index, so that looking up many names
// costs one listing and one query per file found, not a listing per name.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/faults.h"
#include "platform/host_filesystem.h"

namespace dos {

class Dir_index {
 public:
  struct Match {
    std::string name;
    std::uint64_t size;
    std::uint32_t entry;  // which entry of the index
    host::File_id id;
  };

  // Whether a file the directory holds is to be left out of every
  // search, as if it were not there.  Called from the searching threads.
  using Hidden = std::function<bool(const host::Dir&, const Match&)>;

  // Lists the directory; error() tells whether that worked.  faults, when
  // not null, may fail the listing and the status queries; hidden, when
  // given, leaves files out.  With builders above 1 the directory is read
  // on a thread of its own while its names are indexed, or, when large, in
  // parts by up to builders threads at once where the host can, and the
  // table of a large directory is built by up to builders threads.  Once
  // abandoned, when given, is set, the listing stops at its next name and
  // the constructor throws Abandoned.
  struct Abandoned {};
  Dir_index(const std::string& host_dir, Faults* faults, Hidden hidden = {}, unsigned builders = 1,
            const std::atomic<bool>* abandoned = nullptr);

  // 0, or the errno value with which opening or listing the directory
  // failed: the index then knows nothing of it.
  int error() const { return error_; }

  // The code page that patterns are written in (437 until set).  Set
  // before any find.
  void set_code_page(const Code_page& page) { code_page_ = page; }

  // Fills out with the regular files (or links to them) that the pattern
  // matches, names starting with "." and hidden files left out.  A
  // pattern is decoded from the code page and compared with the names
  // that are UTF-8 by unicode::name_key: ignoring letter case and
  // composition.  A name that is not UTF-8, and a pattern that does not
  // decode or is no UTF-8 itself, are also compared by their bytes,
  // ignoring the case of ASCII letters.  Without wildcards that is at most
  // one file, picked among the regular files (or links to them) that
  // match and are not hidden: the one of exactly the pattern's bytes (as
  // decoded), else one canonically equal to it (the same text composed
  // otherwise), else one of the same fold; the first in byte order among
  // equals.  With wildcards, whose "?" stands for one character of the
  // name as composed, every match in byte order.  Returns 0, or error() when the listing failed,
  // or the errno value of a status query of a match that failed
  // (host::Status::error): out then tells nothing.
  // out's room is reused.  Safe to call from several threads at once.
  int find(std::string_view pattern, std::vector<Match>& out) const;
  // What find puts in out and returns, for one search of a batch.
  struct Answer {
    std::vector<Match> found;
    int error = 0;
  };
  // A pattern with the hash that its lookup reads by, made once for both
  // the prefetch and the lookup.  Made by prefetch, and valid while the
  // pattern's bytes are: a hash of any other making finds nothing.
  struct Lookup {
    std::string_view pattern;
    std::uint64_t hash;
  };
  // Starts fetching what a find of the pattern will read, so that a find
  // soon after need not wait for memory; returns the pattern's lookup for
  // find_each.  A pattern with wildcards fetches what no find reads.
  Lookup prefetch(std::string_view pattern) const;
  // Answers each pattern of lookups into the answer of the same place, as
  // find does, the status queries made in the same order.  The lookups of
  // the whole batch come first, and then the queries one after another: a
  // thread that makes all of its searches itself spends less on its way
  // to and back from each query.  Where a hidden file may be among them,
  // the queries of such a run come before the checks of whether their
  // files are hidden.  A caller that prefetches each pattern
  // as it comes spares the lookups their wait for memory.  answers
  // holds as many as lookups; their room is reused.  A batch of more
  // than find_each_most is answered that many at a time.  Its answers
  // hold every match of the batch at once: a caller bounds them by what
  // it puts in one batch.
  static constexpr std::size_t find_each_most = 64;
  void find_each(std::span<const Lookup> lookups, std::span<Answer> answers) const;
  // Lets the room of matches go when it is more than a search without
  // wildcards needs: what one with them left is not kept for the next.
  static void give_back(std::vector<Match>& matches) {
    constexpr std::size_t keep_room = 4;
    if (matches.capacity() > keep_room) std::vector<Match>().swap(matches);
  }
  // Remembers the entries of matches as found.
  void mark_found(const std::vector<Match>& matches);

  // Fills out with the regular files (or links to them), names starting
  // with "." left out, never marked found, in byte order.  Returns
  // 0 or an errno value, as find does.
  int never_found(std::vector<Match>& out);

 private:
  // A name that is UTF-8 and not ASCII keeps its key behind it in names_;
  // any other name is its own key.
  struct Entry {
    std::uint32_t at;
    std::uint16_t length;
    std::uint16_t key_length;      // 0 when the name is its own key
    std::uint32_t next_same_fold;  // another entry of the same folded key, or none
    host::Hint hint;
  };
  // A slot holds the first entry of one folded key, with the first bytes
  // of that entry's key (all of an 8.3 ASCII name), its kind and whether
  // it is alone in its fold: a lookup of such a name reads its slot and
  // nothing else, one cache line, before it asks the host for the file's
  // status.
  static constexpr std::size_t inline_bytes = 12;
  struct alignas(16) Slot {
    char name[inline_bytes];  // NUL-padded; names hold no NUL
    std::uint32_t word;       // entry + 1 (0 when free) and the flags below
  };
  // Sixteen bytes on a sixteen-byte boundary: four slots to a cache line,
  // none across two.
  static_assert(sizeof(Slot) == 16 && 64 % alignof(Slot) == 0 && alignof(Slot) == sizeof(Slot));

  std::string_view name_of(std::uint32_t entry) const;
  std::string_view key_of(std::uint32_t entry) const;
  std::string_view name_of(const Slot& slot) const;
  Slot slot_for(std::uint32_t entry, bool alone) const;
  static std::uint32_t entry_of(const Slot& slot);  // of a slot that is not free
  static host::Hint hint_of(const Slot& slot);
  bool slot_holds(const Slot& slot, std::string_view key, std::uint64_t key_low, std::uint32_t key_high) const;
  std::size_t slot_of(std::string_view key, std::uint64_t hash, std::size_t end = 0) const;
  std::uint32_t first_of(std::string_view key) const;
  // How a name of a pattern's fold ranks in the pick among them.
  enum class Likeness : std::uint8_t { same_bytes, canonical, same_fold };
  struct Candidate {
    Likeness likeness;
    std::uint32_t entry;
  };
  static Likeness likeness(std::string_view name, std::string_view spelled, std::string_view composed);
  int measure_best(std::vector<Candidate>& candidates, std::vector<Match>& out) const;
  int find_one(std::string_view pattern, std::vector<Match>& out) const;
  int find_at(const Slot& slot, std::string_view pattern, std::vector<Match>& out) const;
  bool free_or_alone(std::size_t at) const;
  std::size_t answer_run(std::span<const std::size_t> at, std::size_t first, std::span<Answer> answers) const;
  int find_coded(std::string_view pattern, std::vector<Match>& out) const;
  int find_all(std::string_view key, std::string_view bytes, std::vector<Match>& out) const;
  class Handover;
  void check_abandoned() const;
  void make_room(std::uint64_t dir_bytes);
  int list(unsigned builders, std::uint64_t dir_bytes);
  int list_in_turn();
  void add_listed(std::string_view name, host::Hint hint);
  int list_handing_over();
  void add(std::string_view name, host::Hint hint);
  void build_table(unsigned builders);
  void place_in_order();
  bool place(std::uint32_t e, std::uint64_t hash, std::size_t end, std::vector<std::size_t>& shared);
  void order_chains(std::span<const std::size_t> shared);
  static bool worth_asking(std::string_view name, host::Hint hint);
  int measure(std::uint32_t e, std::string_view name, host::Hint hint, std::vector<Match>& out) const;
  int measured(std::uint32_t e, std::string_view name, host::Status status, int error, std::vector<Match>& out) const;

  host::Dir dir_;
  Faults* faults_;
  Hidden hidden_;
  const std::atomic<bool>* abandoned_;
  std::string names_;
  std::vector<Entry> entries_;
  std::unique_ptr<Slot[]> slots_;
  std::size_t slot_count_ = 0;  // a power of two
  std::vector<bool> found_;  // by entry, but for those still in marked_
  std::size_t byte_names_ = 0;  // names that are neither ASCII nor UTF-8
  Code_page code_page_;
  int error_ = 0;
  // Entries found since found_ was last brought up to date: marked there
  // many at a time, whose memory is then fetched at once, not one bit
  // after each status query, which has pushed its line out of the cache.
  // On a cache line of its own: the searching threads read the members
  // above for every search, and the asker writes this one for each.
  alignas(64) std::vector<std::uint32_t> marked_;
};

}  // namespace dos
