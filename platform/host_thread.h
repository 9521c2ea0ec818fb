// The thread seam: the threads of the search engine, each on a small
// stack of its own.  host_posix.cpp starts them for Linux, host_win32.cpp
// for Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <type_traits>
#include <utility>

namespace dos::host {

// The stack each thread reserves.  The threads run shallow code: list a
// directory, query statuses, match names, fill a table, and hand back
// what they throw.  Over the whole test suite and a run over 200,000
// files no thread's stack had more than 12 KiB of its pages resident
// when the thread ended, its thread-local storage and the C library's
// record of the thread included: 256 KiB leaves a margin of 20 times
// that, for a sanitizer's larger frames too.  A default stack (8 MiB on
// Linux) reserves a third of the address space that a run over 200,000
// files needs in all, and 64 threads of them far more.
inline constexpr std::size_t thread_stack_bytes = 256 * 1024;

// One thread, as a std::thread, but joined when it goes if it was not
// before.
class Thread {
 public:
  Thread() = default;
  // Starts fn on a thread of its own; throws std::system_error when none
  // starts, for want of memory as for any other reason.  What fn throws
  // ends the process, as on a std::thread.
  template <typename Fn>
    requires(!std::is_same_v<std::remove_cvref_t<Fn>, Thread>)
  explicit Thread(Fn&& fn) {
    start(boxed(std::forward<Fn>(fn)));
  }
  ~Thread() {
    if (running_) join();
  }
  Thread(Thread&& other) noexcept : id_(std::exchange(other.id_, 0)), running_(std::exchange(other.running_, false)) {}
  Thread& operator=(Thread&& other) noexcept {
    if (this != &other) {
      if (running_) join();
      id_ = std::exchange(other.id_, 0);
      running_ = std::exchange(other.running_, false);
    }
    return *this;
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool joinable() const { return running_; }
  void join();

 private:
  using Body = std::function<void()>;

  template <typename Fn>
  static std::unique_ptr<Body> boxed(Fn&& fn) {
    try {
      return std::make_unique<Body>(std::forward<Fn>(fn));
    } catch (const std::bad_alloc&) {
      throw std::system_error(std::make_error_code(std::errc::not_enough_memory));
    }
  }
  void start(std::unique_ptr<Body> body);

  std::uintptr_t id_ = 0;  // a pthread_t, or a Windows HANDLE
  bool running_ = false;
};

}  // namespace dos::host
