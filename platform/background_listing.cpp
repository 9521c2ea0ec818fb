/*
 * Runs the maker on its own thread and keeps its index or exception until take() joins and
 * delivers it.
 */
#include "platform/background_listing.h"

#include <utility>

namespace dos {

Background_listing::Background_listing(std::string host_dir, Make make)
    : host_dir_(std::move(host_dir)), thread_([this, make = std::move(make)] {
        try {
          index_ = make(abandoned_);
        } catch (...) {
          failure_ = std::current_exception();
        }
        // Set after a failure too: done() means finished, not successful.
        done_.store(true, std::memory_order_release);
      }) {}

Background_listing::~Background_listing() {
  // No longer joinable once take() has joined it.
  if (!thread_.joinable()) return;
  abandoned_.store(true, std::memory_order_relaxed);
  thread_.join();
}

std::unique_ptr<Dir_index> Background_listing::take() {
  thread_.join();
  if (failure_) std::rethrow_exception(failure_);
  return std::move(index_);
}

}  // namespace dos
