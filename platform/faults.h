// A fault seam for tests: makes a chosen host operation of the run fail,
// as an I/O error or a full disk would, where the operation is made.  A
// run that is not told otherwise has none.
//
// Operations of each kind are counted apart: writes of a stream's bytes to
// its file, reads of a stream's bytes from its file, listings of a
// directory searched in, and status queries of the files a search
// matches.  A listing or status query that fails gives EIO.  A torn write
// is one of the writes that puts down the first half of its bytes and
// then fails, as a write meeting a full disk part-way does.
#pragma once

#include <array>
#include <atomic>

namespace dos {

class Faults {
 public:
  enum Operation { write, read, listing, status, torn_write };

  // The nth operation of that kind from now (1 for the next one) fails;
  // 0 disarms.
  void fail(Operation operation, int nth) { countdown_[operation] = nth; }
  // Counts one operation of that kind: whether it is the one to fail.
  // Safe to call from more than one thread.
  bool next_fails(Operation operation) {
    int left = countdown_[operation].load();
    while (left > 0 && !countdown_[operation].compare_exchange_weak(left, left - 1)) {
    }
    return left == 1;
  }

 private:
  // Read by every status query of the searching threads: on a cache line
  // of its own, so that the owner's writes to its neighbours (a system's
  // error code, set by each search) do not take the line from them.
  alignas(64) std::array<std::atomic<int>, 5> countdown_{};
};

}  // namespace dos
