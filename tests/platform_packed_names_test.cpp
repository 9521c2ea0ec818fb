// Names packed end to end: each comes back whole, with its mark, in the
// order added, whatever its length.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/packed_names.h"

namespace {

using Kept = std::vector<std::pair<std::string, std::uint8_t>>;

Kept each_of(const dos::Packed_names& names) {
  Kept out;
  names.each([&out](std::string_view name, std::uint8_t mark) { out.emplace_back(name, mark); });
  return out;
}

// Lengths on either side of the one a single length byte cannot hold.
const Kept kept = {
    {"A.TXT", 0},           {"", 3},   {std::string(254, 'b'), 1}, {std::string(255, 'c'), 2},
    {std::string(256, 'd'), 255}, {std::string(70000, 'e'), 7}, {"\xff\x01name", 1}, {"LAST", 0},
};

dos::Packed_names packed() {
  dos::Packed_names names;
  for (const auto& [name, mark] : kept) names.add(name, mark);
  return names;
}

TEST(Packed_names, GiveBackEachNameAndMarkInOrder) {
  const dos::Packed_names names = packed();
  EXPECT_EQ(names.count(), kept.size());
  EXPECT_EQ(each_of(names), kept);
  // Read entry by entry, as by a reader that hands them on one at a time.
  Kept read;
  for (std::size_t at = 0; at < names.bytes();) {
    const dos::Packed_names::Entry entry = names.at(at);
    read.emplace_back(entry.name, entry.mark);
    at = entry.next;
  }
  EXPECT_EQ(read, kept);
}

TEST(Packed_names, TakeTwoBytesAnEntryBeyondTheNamesBelow255Bytes) {
  std::size_t name_bytes = 0;
  std::size_t long_ones = 0;
  for (const auto& [name, mark] : kept) {
    name_bytes += name.size();
    if (name.size() >= 255) ++long_ones;
  }
  EXPECT_EQ(packed().bytes(), name_bytes + 2 * kept.size() + 4 * long_ones);
}

TEST(Packed_names, TellWhichNamesTheyHoldAndDropTheFirst) {
  dos::Packed_names names = packed();
  EXPECT_TRUE(names.holds("A.TXT"));
  EXPECT_TRUE(names.holds(std::string(70000, 'e')));
  EXPECT_TRUE(names.holds("LAST"));
  EXPECT_FALSE(names.holds("A.TX"));
  EXPECT_FALSE(names.holds(std::string(255, 'b')));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(names.first(), kept[i].first);
    EXPECT_EQ(each_of(names), Kept(kept.begin() + static_cast<std::ptrdiff_t>(i), kept.end()));
    names.drop_first();
  }
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(names.first(), "");
  EXPECT_EQ(names.bytes(), 0u);
  names.drop_first();
  EXPECT_EQ(names.count(), 0u);
}

TEST(Packed_names, ReleasedHoldNothing) {
  dos::Packed_names names = packed();
  names.release();
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(names.bytes(), 0u);
  EXPECT_TRUE(each_of(names).empty());
  names.add("AGAIN", 4);
  EXPECT_EQ(each_of(names), (Kept{{"AGAIN", 4}}));
}

}  // namespace
