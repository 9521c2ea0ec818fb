// A series of searches in the current directory, the names read a little
// ahead of the searches.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "platform/dos_path.h"
#include "platform/packed_names.h"
#include "platform/system.h"
#include "platform/wildcard.h"

namespace dos {

// The names taken while the directory is listed, kept end to end and
// handed on first.  They are taken up to most_bytes of names and their
// lengths (the room the string keeps may double that): what a long list
// costs beyond that is the ring's.
class System::Early_names {
 public:
  static constexpr std::size_t most_bytes = 16u << 20;

  bool more = true;  // whether next_name may have more

  bool full() const { return names_.bytes() >= most_bytes; }
  std::size_t count() const { return names_.count(); }
  // Takes names from next_name while there are more and wanted() holds.
  template <typename Wanted>
  void take_while(const std::function<bool(std::string& name)>& next_name, Wanted wanted) {
    std::string name;
    while (more && wanted()) {
      if ((more = next_name(name))) names_.add(name);
    }
  }
  // The next name taken, or false when none is left, before next_name's.
  bool next(const std::function<bool(std::string& name)>& next_name, std::string& name) {
    if (taken_ < names_.bytes()) {
      const Packed_names::Entry entry = names_.at(taken_);
      name.assign(entry.name);
      taken_ = entry.next;
      if (taken_ == names_.bytes()) {
        names_.release();
        taken_ = 0;
      }
      return true;
    }
    return more && (more = next_name(name));
  }

 private:
  Packed_names names_;
  std::size_t taken_ = 0;  // where the next name to hand on begins
};

// Lists the current directory as read_current_dir does.  With a pool and
// more than one processor, a directory not listed yet and a list of more
// names than early holds (as many as start a pool), the caller takes
// further names into early while the directory is listed on threads of
// their own (or was listed ahead): the listing of a large directory takes
// as long as a scan of many entries, and a short list is done sooner than
// threads start.  The
// listing is given up if the caller meanwhile throws; the index is the
// system's once it is done.
int System::list_while_taking(const std::function<bool(std::string& name)>& next_name, Early_names& early) {
  if (!ahead_ || index_builders_ < 2 || here_ != nullptr || !drives_[current_]) return read_current_dir();
  const std::string dir = host_path_of(current_, drives_[current_]->cwd);
  if (indexes_.count(dir) != 0 || !early.more) return read_current_dir();
  std::unique_ptr<Background_listing> listing = listed_ahead(dir);
  try {
    if (!listing) listing = listing_of(dir);
  } catch (const std::system_error&) {
    return read_current_dir();
  }
  early.take_while(next_name, [&] { return !listing->done() && !early.full(); });
  std::unique_ptr<Dir_index> index = listing->take();
  index->set_code_page(code_page_);
  indexes_[dir] = std::move(index);
  return read_current_dir();
}

void System::search_in_order(const std::function<bool(std::string& name)>& next_name, const Search_report& report) {
  // The first names tell whether the series is long enough to start the
  // pool.  One too short is searched as without a pool, its directory
  // listed on the spot: the caller makes its searches either way, and
  // neither the pool's ring of names nor a thread to list is worth making
  // for them.
  Early_names early;
  auto short_of_pool = [&early] { return early.count() < Search_ahead::start_after; };
  if (ahead_) early.take_while(next_name, short_of_pool);
  const int listed = list_while_taking(next_name, early) == 0 ? 0 : error_;
  if (report.listed) report.listed(listed);
  auto take = [&](std::string& name) { return early.next(next_name, name); };
  if (ahead_ && !short_of_pool()) {
    search_announced(take, report);
  } else {
    search_in_batches(take, report);
  }
}

// With a pool: each name is announced when taken, and searched once the
// names before it are.
void System::search_announced(const std::function<bool(std::string& name)>& next_name, const Search_report& report) {
  std::vector<std::string> ahead(std::max<std::size_t>(ahead_->room(), 1));
  // A ring: first holds the name to search next, last is where the next
  // one taken goes; stepped without a division per name.
  auto after = [&ahead](std::size_t i) { return i + 1 == ahead.size() ? 0 : i + 1; };
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t waiting = 0;
  bool more = true;
  Ffblk ffblk;
  for (;;) {
    while (more && waiting < ahead.size()) {
      more = next_name(ahead[last]);
      if (!more) break;
      announce(ahead[last]);
      last = after(last);
      ++waiting;
    }
    if (waiting == 0) break;
    const std::string& name = ahead[first];
    std::size_t matched = 0;
    for (int done = findfirst(name, ffblk, 0); done == 0; done = findnext(ffblk)) {
      report.found(ffblk);
      ++matched;
    }
    report.searched(name, matched, error_ == ENOENT ? 0 : error_);
    first = after(first);
    --waiting;
  }
}

// Without a pool: the caller makes every search itself, a batch of names
// at a time (Dir_index::find_each), and hands on the results as
// findfirst and findnext give them, leaving error() as they would.  A
// name with wildcards, which may match the whole directory, ends its
// batch, and the room of its answer goes once handed on: the answers
// hold no more than one search made on the spot would.
void System::search_in_batches(const std::function<bool(std::string& name)>& next_name, const Search_report& report) {
  // As many as the index answers at once; at a million entries, batches
  // of 16 or 32 saved less, and of 128 or 256 no more.
  constexpr std::size_t batch = Dir_index::find_each_most;
  std::vector<std::string> names(batch);
  std::array<int, batch> refused;  // findfirst's error for a name not looked up, else 0
  std::array<Dir_index::Lookup, batch> taken_lookups;
  std::vector<Dir_index::Lookup> lookups;
  std::vector<Dir_index::Answer> answers(batch);
  Ffblk ffblk;
  for (bool more = true; more;) {
    Dir_index* index = current_index();
    // Each name's memory in the index is fetched as it is taken, a little
    // at a time: fetches of a whole batch at once wait on each other.
    std::size_t taken = 0;
    while (taken < batch && (more = next_name(names[taken]))) {
      if (index != nullptr) taken_lookups[taken] = index->prefetch(without_empty_extension(names[taken]));
      if (has_wildcards(names[taken++])) break;
    }
    lookups.clear();
    for (std::size_t i = 0; i < taken; ++i) {
      refused[i] = refusal(names[i], index);
      if (refused[i] == 0) lookups.push_back(taken_lookups[i]);
    }
    if (!lookups.empty()) index->find_each(lookups, std::span(answers).first(lookups.size()));
    for (std::size_t i = 0, answered = 0; i < taken; ++i) {
      std::size_t matched = 0;
      if (refused[i] != 0) {
        fail(refused[i]);
      } else {
        Dir_index::Answer& answer = answers[answered++];
        ffblk.pending.swap(answer.found);
        ffblk.next = 0;
        for (int done = hand_on(*index, answer.error, ffblk); done == 0; done = findnext(ffblk)) {
          report.found(ffblk);
          ++matched;
        }
        Dir_index::give_back(ffblk.pending);
      }
      report.searched(names[i], matched, error_ == ENOENT ? 0 : error_);
    }
  }
}

}  // namespace dos
