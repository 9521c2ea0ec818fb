// A fault seam for tests: makes a chosen write to a file fail, as a full
// disk or an I/O error would.  A run that is not told otherwise has none.
#pragma once

namespace dos {

class Write_faults {
 public:
  // The nth write from now (1 for the next one) fails; 0 disarms.
  void fail_write(int nth) { countdown_ = nth; }
  bool next_write_fails() { return countdown_ > 0 && --countdown_ == 0; }

 private:
  int countdown_ = 0;
};

}  // namespace dos
