/*
 * Pins the random stream and the clock seed to exact values, so that a given seed keeps giving the
 * same run.
 */
#include "search/random.h"

#include <gtest/gtest.h>

namespace xpassign {
namespace {

TEST(RandomStream, WorkedExampleAfterSeedOne) {
  RandomStream stream;
  set_seed(stream, 1);
  // Each step is state * 69069 + 1 modulo 2^32, and the draw is its top 24 bits: 1 gives 69070,
  // and 69070 / 256 drops to 269.
  const std::uint32_t states[] = {69070u, 475628535u, 3277404108u};
  const float m[] = {269.0f, 1857923.0f, 12802359.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(random_real(stream), m[i] / 16777216.0f);
    EXPECT_EQ(stream.rng_state, states[i]);
  }
}

TEST(RandomStream, SeedZeroNegativeAndUnseeded) {
  RandomStream never_seeded;
  RandomStream zero;
  set_seed(zero, 0);
  EXPECT_EQ(zero.rng_state, 183608127u);
  EXPECT_EQ(random_real(zero), random_real(never_seeded));
  RandomStream minus_one;
  set_seed(minus_one, -1);
  EXPECT_EQ(minus_one.rng_state, 4294967295u);
}

TEST(RandomStream, ZeroWhenNewStateBelow256AndNeverOne) {
  RandomStream stream;
  // The state s with s * 69069 + 1 == 255 (mod 2^32) gives exactly 0.0: s = 254 / 69069.
  std::uint32_t inverse = 69069u;
  // Newton's step doubles the correct low bits; an odd number is its own inverse modulo 8, so 3
  // bits grow past 32 in four rounds.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;
  stream.rng_state = 254u * inverse;
  EXPECT_EQ(random_real(stream), 0.0f);
  EXPECT_EQ(stream.rng_state, 255u);
  stream.rng_state = 0xffffffffu;
  for (int i = 0; i < 100000; ++i) ASSERT_LT(random_real(stream), 1.0f);
}

TEST(ClockSeed, FromLocalDateAndTime) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;  // December
  t.tm_mday = 21;
  t.tm_hour = 9;
  t.tm_min = 35;
  t.tm_sec = 10;
  EXPECT_EQ(clock_seed_value(t), ((((10 * 59 + 35) * 23 + 9) * 31 + 21) * 12 + 12) * 70 + 2026);
  t.tm_year = 9999 - 1900;
  t.tm_sec = 59;
  t.tm_min = 59;
  t.tm_hour = 23;
  t.tm_mday = 31;
  // The largest fields give 2120812599, still below 2^31 - 1.
  EXPECT_GT(clock_seed_value(t), 0);
}

}  // namespace
}  // namespace xpassign
