/*
 * Checks that the seeds derived from a base seed stay in 1 to max_run_seed, repeat exactly and do
 * not collide.
 */
#include "ensemble/seeds.h"

#include <gtest/gtest.h>

#include <set>

namespace xpassign {
namespace {

TEST(RunSeed, DistinctNonZeroAndRepeatable) {
  // The bases include zero, a negative and both ends of the 32-bit range, where overflow would
  // show.
  for (std::int32_t base : {0, 1, -1, 12345, 2147483647, -2147483647 - 1}) {
    std::set<std::int32_t> seen;
    for (std::int64_t i = 1; i <= 20000; ++i) {
      const std::int32_t s = run_seed(base, i);
      ASSERT_GE(s, 1);
      ASSERT_LE(s, max_run_seed);
      ASSERT_TRUE(seen.insert(s).second) << "base " << base << " index " << i;
      ASSERT_EQ(s, run_seed(base, i));
    }
  }
  EXPECT_NE(run_seed(1, 1), run_seed(2, 1));
}

}  // namespace
}  // namespace xpassign
