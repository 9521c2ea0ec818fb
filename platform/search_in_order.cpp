// A series of searches in the current directory, the names read a little
// ahead of the searches.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/system.h"

namespace dos {

void System::search_in_order(const std::function<bool(std::string& name)>& next_name, const Search_report& report) {
  std::vector<std::string> ahead(std::max<std::size_t>(search_ahead(), 1));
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

}  // namespace dos
