// Directory search in the current directory.
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/byte_words.h"
#include "platform/dos_path.h"
#include "platform/system.h"

namespace dos {
namespace {

// Enough announced searches to keep a pool busy while the asker is
// briefly elsewhere, and to hide a round trip to a remote filesystem.
constexpr std::size_t pool_ahead = 1024;

}  // namespace

bool System::searchable(const std::string& pattern) {
  return !pattern.empty() && !words::has_any_of<'\\', '/', ':'>(pattern);
}

int System::refusal(const std::string& pattern, const Dir_index* index) {
  if (!searchable(pattern)) return ENOENT;
  return index == nullptr ? ENODEV : 0;
}

// The calling thread makes searches too (those no pool thread has got
// to), and counts as one of the pool's threads: no more threads than the
// count compete for the processors.  A count fixed at 1 has no pool.
std::unique_ptr<Search_ahead> System::pool_of(const Thread_count& threads) {
  return threads.most > 1 ? std::make_unique<Search_ahead>(threads, pool_ahead) : nullptr;
}

// The index of the current directory, listed at its first use and kept
// until the current directory changes; nothing when no drive is current.
Dir_index* System::list_current_dir() {
  if (!drives_[current_]) return nullptr;
  const std::string dir = host_path_of(current_, drives_[current_]->cwd);
  std::unique_ptr<Dir_index>& index = indexes_[dir];
  if (!index) {
    const std::unique_ptr<Background_listing> listing = listed_ahead(dir);
    index = listing ? listing->take() : index_of(dir, 1);
    index->set_code_page(code_page_);
  }
  here_ = index.get();
  return here_;
}

// Touches nothing of the system's but its faults, so that it may run on
// a thread of its own while the caller goes on: the index's code page is
// the caller's to set.
std::unique_ptr<Dir_index> System::index_of(const std::string& host_dir, unsigned builders,
                                            const std::atomic<bool>* abandoned) {
  return std::make_unique<Dir_index>(
      host_dir, &faults_,
      [this, host_dir](const host::Dir& listed, const Dir_index::Match& m) { return hidden(host_dir, listed, m); },
      builders, abandoned);
}

// The directory listed on threads of their own; throws std::system_error
// when no thread can start.
std::unique_ptr<Background_listing> System::listing_of(const std::string& host_dir) {
  return std::make_unique<Background_listing>(
      host_dir, [this, host_dir](const std::atomic<bool>& abandoned) {
        return index_of(host_dir, index_builders_, &abandoned);
      });
}

void System::list_ahead(const std::string& path) {
  if (!ahead_ || index_builders_ < 2 || listing_ahead_) return;
  const int error = error_;
  const std::optional<Resolved> r = resolve_dir(path);
  error_ = error;
  if (!r || indexes_.count(r->host_path) != 0) return;
  try {
    listing_ahead_ = listing_of(r->host_path);
  } catch (const std::system_error&) {
    // Listed when first searched, as without threads.
  }
}

// The listing started ahead of the directory's first search, handed
// over; nothing when none was.
std::unique_ptr<Background_listing> System::listed_ahead(const std::string& host_dir) {
  if (!listing_ahead_ || listing_ahead_->host_dir() != host_dir) return nullptr;
  return std::move(listing_ahead_);
}

void System::set_code_page(const Code_page& page) {
  code_page_ = page;
  for (auto& [dir, index] : indexes_) index->set_code_page(page);
}

int System::read_current_dir() {
  Dir_index* index = current_index();
  if (index == nullptr) return fail(ENODEV);
  return index->error() == 0 ? 0 : fail(index->error());
}

std::uint64_t System::answered_ahead() const { return ahead_ ? ahead_->taken() : 0; }

void System::announce(const std::string& pattern) {
  Dir_index* index = current_index();
  if (index == nullptr || !searchable(pattern)) return;
  const std::string_view wanted = without_empty_extension(pattern);
  if (!ahead_->queue(*index, wanted)) index->prefetch(wanted);
}

int System::findfirst(const std::string& pattern, Ffblk& ffblk, int attrib) {
  // The record's buffers are kept for the next search: no allocation per
  // search of a short name.
  ffblk.ff_name.clear();
  ffblk.ff_fsize = 0;
  ffblk.pending.clear();
  ffblk.next = 0;
  if (attrib != 0) return fail(ENOENT);
  Dir_index* index = current_index();
  if (const int refused = refusal(pattern, index); refused != 0) return fail(refused);
  const std::string_view wanted = without_empty_extension(pattern);
  int error = 0;
  if (!ahead_ || !ahead_->take(*index, wanted, ffblk.pending, error)) error = index->find(wanted, ffblk.pending);
  return hand_on(*index, error, ffblk);
}

int System::look_up(const std::string& pattern, std::vector<std::string>& names) {
  names.clear();
  Dir_index* index = current_index();
  if (const int refused = refusal(pattern, index); refused != 0) return fail(refused);
  std::vector<Dir_index::Match> matches;
  if (const int error = index->find(without_empty_extension(pattern), matches); error != 0) return fail(error);
  if (matches.empty()) return fail(ENOENT);
  for (Dir_index::Match& match : matches) names.push_back(std::move(match.name));
  return 0;
}

int System::hand_on(Dir_index& index, int error, Ffblk& ffblk) {
  if (error != 0) {
    ffblk.pending.clear();
    return fail(error);
  }
  index.mark_found(ffblk.pending);
  return findnext(ffblk);
}

std::string System::host_path_of(int drive, const std::vector<std::string>& parts, std::size_t n) const {
  std::string path = drives_[drive]->root;
  for (std::size_t i = 0; i < std::min(n, parts.size()); ++i) path = host::join(path, parts[i]);
  return path;
}

bool System::hidden(const std::string& host_dir, const host::Dir& dir, const Dir_index::Match& match) const {
  return is_own(host_dir, dir, match) || (match.name == claimed_name_ && dir.claimed_elsewhere(match.name, unclaimed_));
}

bool System::is_own(const std::string& host_dir, const host::Dir& dir, const Dir_index::Match& match) const {
  if (own_files_.empty()) return false;
  host::File_id id = match.id;
  // A host whose listing tells no identity is asked for it only in a
  // directory that holds an own file.
  if (id == host::File_id{}) {
    auto in_here = [&](const Own_file& own) { return own.host_dir == host_dir; };
    if (std::none_of(own_files_.begin(), own_files_.end(), in_here)) return false;
    host::File_state state;
    if (dir.state_of(match.name, state) != 0) return false;
    id = state.id;
  }
  return std::any_of(own_files_.begin(), own_files_.end(), [&](const Own_file& own) { return own.id == id; });
}

int System::findnext(Ffblk& ffblk) {
  if (ffblk.next >= ffblk.pending.size()) return fail(ENOENT);
  Dir_index::Match& match = ffblk.pending[ffblk.next++];
  ffblk.ff_name.swap(match.name);
  ffblk.ff_fsize = match.size;
  ffblk.ff_id = match.id;
  return 0;
}

int System::never_found(std::vector<std::string>& names) {
  names.clear();
  Dir_index* index = current_index();
  if (index == nullptr) return 0;
  std::vector<Dir_index::Match> matches;
  if (int error = index->never_found(matches); error != 0) return fail(error);
  for (Dir_index::Match& match : matches) names.push_back(std::move(match.name));
  return 0;
}

}  // namespace dos
