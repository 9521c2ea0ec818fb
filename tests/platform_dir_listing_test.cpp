// A directory listing gives back what it opened however its caller leaves
// it: a caller that throws part-way (out of memory while it keeps a name)
// leaks no descriptor, so a long run that recovers keeps all of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

#include "platform/host_filesystem.h"
#include "tests/support.h"

namespace {

// The number the next descriptor opened gets: it rises with every one leaked.
int lowest_free_descriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

TEST(Dir_listing, ClosesWhatItOpenedWhenTheCallerThrows) {
  qtest::Temp_tree tree;
  tree.write("D/A.TXT", "1");
  tree.write("D/B.TXT", "2");
  const dos::host::Dir dir(tree.at("D"));
  ASSERT_TRUE(dir.is_open());
  const int before = lowest_free_descriptor();
  ASSERT_GE(before, 0);

  for (int i = 0; i < 3; ++i) {
    EXPECT_THROW(dir.each([](std::string_view, dos::host::Hint) { throw std::runtime_error("caller gives up"); }),
                 std::runtime_error);
  }

  EXPECT_EQ(lowest_free_descriptor(), before);
  int names = 0;
  EXPECT_EQ(dir.each([&names](std::string_view, dos::host::Hint) { ++names; }), 0);
  EXPECT_EQ(names, 2);
}

}  // namespace
