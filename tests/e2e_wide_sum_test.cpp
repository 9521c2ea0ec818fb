// A bytes total past 64 bits is exact: three sparse files of 2^63 - 1
// bytes each add up to 27,670,116,110,564,327,421, written like any other
// total (with 2 trailing blanks, so that the field stays 28 characters).
#include <gtest/gtest.h>

#include <string>

#include "tests/fault_fixture.h"
#include "tests/largest_files.h"
#include "tests/support.h"

namespace {

TEST(Wide_sum, ThreeLargestFilesPass64BitsExactly) {
  qtest::Temp_tree tree;
  tree.write(qfault::list_rel, "ONE.BIN\r\nTWO.BIN\r\nTHREE.BIN\r\n" + qfault::old_list);
  tree.dir("d/FILES");
  qtest::Largest_files files(tree.at("d/FILES"));
  if (!files.why_not().empty()) GTEST_SKIP() << files.why_not();

  qtest::Result r = qtest::run_binary(qfault::drives(tree), qfault::args);

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, qfault::complete);
  EXPECT_EQ(tree.read(qfault::list_rel), "ONE.BIN\r\nTWO.BIN\r\nTHREE.BIN\r\n" +
                                             qfault::list_with("27,670,116,110,564,327,421  ", "3" + std::string(15, ' ')));
}

}  // namespace
