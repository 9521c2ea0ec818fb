// What an index search found, as names and lengths: the part a test
// compares.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dir_index.h"

namespace qtest {

using Matches = std::vector<std::pair<std::string, std::uint64_t>>;

inline Matches plain(const std::vector<dos::Dir_index::Match>& found) {
  Matches out;
  for (const auto& m : found) out.emplace_back(m.name, m.size);
  return out;
}

}  // namespace qtest
