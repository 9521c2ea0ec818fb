// A directory listed in parts, by threads at once, lists the entries that
// one listing does, each once and in the same order, whether its parts
// hold many entries or none; and what the caller throws comes back out.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "platform/host_filesystem.h"
#include "tests/support.h"

namespace {

using Listed = std::vector<std::pair<std::string, dos::host::Hint>>;

auto into(Listed& listed) {
  return [&listed](std::string_view name, dos::host::Hint hint) { listed.emplace_back(name, hint); };
}

struct Parts_case {
  int files;
  unsigned parts;
  std::size_t name_bytes;  // long names take a directory of few files past its first block
};

class Listing_in_parts : public testing::TestWithParam<Parts_case> {};

TEST_P(Listing_in_parts, ListsWhatOneListingDoes) {
  const auto [files, parts, name_bytes] = GetParam();
  qtest::Temp_tree tree;
  tree.dir("FILES");
  for (int i = 0; i < files; ++i) {
    std::string name = "F" + std::to_string(i);
    name.resize(std::max(name.size(), name_bytes), 'x');
    tree.sized("FILES/" + name + ".DAT", 1);
  }
  if (files > 0) {
    tree.dir("FILES/SUB");
    tree.write("FILES/.hidden", "");
  }
  const dos::host::Dir dir(tree.at("FILES"));
  Listed alone;
  ASSERT_EQ(dir.each(into(alone)), 0);
  Listed in_parts;
  const std::optional<int> listed = dir.each_in_parts(parts, into(in_parts));
  if (!listed) GTEST_SKIP() << "the temporary tree's filesystem lists a directory from its start only";
  ASSERT_EQ(*listed, 0);
  ASSERT_EQ(in_parts.size(), alone.size());
  EXPECT_EQ(in_parts, alone);
}

// Parts of thousands of entries, of a few, and many of them empty.
INSTANTIATE_TEST_SUITE_P(Sizes, Listing_in_parts,
                         testing::Values(Parts_case{5000, 2, 0}, Parts_case{5000, 3, 0}, Parts_case{5000, 16, 0},
                                         Parts_case{5000, 64, 0}, Parts_case{200, 64, 100},
                                         Parts_case{100, 64, 100}, Parts_case{0, 8, 0}),
                         [](const auto& info) {
                           return std::to_string(info.param.files) + "FilesIn" + std::to_string(info.param.parts) +
                                  "Parts";
                         });

TEST(Listing_in_parts_at_most, OnePartIsNoneOfParts) {
  qtest::Temp_tree tree;
  tree.sized("FILES/A.DAT", 1);
  const dos::host::Dir dir(tree.at("FILES"));
  Listed listed;
  EXPECT_FALSE(dir.each_in_parts(1, into(listed)));
  EXPECT_TRUE(listed.empty());
}

// The caller gives up part-way, in the first part and in a later one: the
// threads are done before the throw comes out, and the directory lists
// again in full.
TEST(Listing_in_parts_given_up, ThrowsWhatTheCallerThrew) {
  qtest::Temp_tree tree;
  for (int i = 0; i < 5000; ++i) tree.sized("FILES/F" + std::to_string(i) + ".DAT", 1);
  const dos::host::Dir dir(tree.at("FILES"));
  for (std::size_t after : {10u, 4000u}) {
    std::size_t seen = 0;
    auto give_up = [&](std::string_view, dos::host::Hint) {
      if (++seen == after) throw std::runtime_error("given up");
    };
    try {
      if (!dir.each_in_parts(8, give_up)) GTEST_SKIP() << "the temporary tree's filesystem lists from its start only";
      ADD_FAILURE() << "nothing thrown after " << after;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "given up");
    }
    EXPECT_EQ(seen, after);
  }
  Listed listed;
  ASSERT_EQ(dir.each_in_parts(8, into(listed)), std::optional<int>(0));
  EXPECT_EQ(listed.size(), 5000u);
}

#ifndef _WIN32
// With no descriptor left for its parts, the directory is left to one
// listing before anything is passed on, not failed.
TEST(Listing_in_parts_short_of_descriptors, LeavesTheListingToEach) {
  qtest::Temp_tree tree;
  for (int i = 0; i < 5000; ++i) tree.sized("FILES/F" + std::to_string(i) + ".DAT", 1);
  const dos::host::Dir dir(tree.at("FILES"));
  Listed listed;
  if (!dir.each_in_parts(8, into(listed))) GTEST_SKIP() << "the temporary tree's filesystem lists from its start only";
  listed.clear();
  // Descriptors are numbered from the lowest free one: room for two more.
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  struct rlimit was;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
  struct rlimit tight = was;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free + 2);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const std::optional<int> in_parts = dir.each_in_parts(8, into(listed));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &was), 0);
  EXPECT_FALSE(in_parts);
  EXPECT_TRUE(listed.empty());
}
#endif

}  // namespace
