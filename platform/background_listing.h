// A directory listed into an index on a thread of its own while its
// owner goes on with other work.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/dir_index.h"
#include "platform/thread_group.h"

namespace dos {

class Background_listing {
 public:
  // Lists the directory on the new thread; once abandoned is set, the
  // index it makes is to give up (Dir_index takes it for that).
  using Make = std::function<std::unique_ptr<Dir_index>(const std::atomic<bool>& abandoned)>;

  // Starts the thread; throws std::system_error when it cannot.
  Background_listing(std::string host_dir, Make make);
  // A listing still under way is given up and waited for.
  ~Background_listing() = default;
  Background_listing(const Background_listing&) = delete;
  Background_listing& operator=(const Background_listing&) = delete;

  const std::string& host_dir() const { return host_dir_; }
  bool done() const { return done_.load(std::memory_order_acquire); }
  // Waits for the listing and hands over its index, or throws again what
  // making it threw.  Once only.
  std::unique_ptr<Dir_index> take();

 private:
  std::string host_dir_;
  std::unique_ptr<Dir_index> index_;
  std::atomic<bool> done_{false};
  Thread_group thread_{1};  // last: started once the rest is in place; its stopping abandons the index
};

}  // namespace dos
