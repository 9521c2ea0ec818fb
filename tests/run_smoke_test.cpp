/*
 * Runs the binary without arguments and checks its usage text, silent standard error and status.
 */
#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

TEST(Run, UsageWithoutArguments) {
  qtest::Result r = qtest::run_binary(std::nullopt, {});
  EXPECT_EQ(r.out, "Syntax is:  quorvex [PATH FILE] [PATH TO FILES]\nError Code 0\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
