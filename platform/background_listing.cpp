/*
 * Runs make on one thread and keeps its result in index_ until take() has waited for that thread
 * and moves the index out, or passes on what make threw.
 */
#include "platform/background_listing.h"

#include <system_error>
#include <utility>

namespace dos {

Background_listing::Background_listing(std::string host_dir, Make make) : host_dir_(std::move(host_dir)) {
  const bool started = thread_.start(0, [this, make = std::move(make)] {
    // Done however making the index ends, what it throws included.
    const struct Told {
      std::atomic<bool>& done;
      ~Told() { done.store(true, std::memory_order_release); }
    } told{done_};
    index_ = make(thread_.stopping());
  });
  if (!started) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

std::unique_ptr<Dir_index> Background_listing::take() {
  // The wait comes first because the thread writes index_ without a lock.
  thread_.finish();
  return std::move(index_);
}

}  // namespace dos
