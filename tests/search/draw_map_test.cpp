// The integer forms of the search's draws and of its acceptance test against the floating-point
// formulas, on every one of the 2^24 draws.
#include "search/draw_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "search/acceptance.h"

namespace xpassign {
namespace {

// One case a test, so that the cases of 2^24 draws each run side by side.
class ResidueMapCase : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ResidueMapCase, IsTheFormulaOnEveryDraw) {
  const std::int32_t nres = GetParam();
  const StepMap map = make_residue_map(nres);
  ASSERT_TRUE(map.exact) << nres;
  for (std::uint32_t m = 0; m < draw_count; ++m) {
    ASSERT_EQ(step_value(map, m) + 1, residue_of_draw(draw_real(m), nres))
        << "nres " << nres << " draw " << m;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ResidueMapCase, ::testing::Values(1, 2, 3, 7, 76, 100, 500));

TEST(DrawMap, ResidueMapsOfEverySequenceLengthHoldAtTheirSteps) {
  // Both sides are step functions that never fall, so they agree everywhere when they agree on
  // both sides of every step of either; the map's own steps are its thresholds.
  for (std::int32_t nres = 1; nres <= 500; ++nres) {
    const StepMap map = make_residue_map(nres);
    ASSERT_TRUE(map.exact) << nres;
    for (std::int32_t j = 0; j < nres; ++j) {
      const std::uint32_t at = map.threshold[static_cast<std::size_t>(j)];
      for (std::uint32_t m : {at - 1, at, at + 1}) {
        if (m >= draw_count) continue;
        ASSERT_EQ(step_value(map, m) + 1, residue_of_draw(draw_real(m), nres))
            << "nres " << nres << " draw " << m;
      }
    }
  }
}

class CandidateMapCase : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(CandidateMapCase, IsTheFormulaOnEveryDrawAboveTheEmptyShare) {
  const float p_empty = 0.4f;
  const std::uint32_t first = first_draw_not_below(p_empty);
  ASSERT_TRUE(draw_real(first - 1) < p_empty);
  ASSERT_FALSE(draw_real(first) < p_empty);
  const std::int32_t n = GetParam();
  const StepMap map = make_candidate_map(n, p_empty);
  ASSERT_TRUE(map.exact) << n;
  ASSERT_EQ(map.lo, first);
  for (std::uint32_t m = first; m < draw_count; ++m) {
    ASSERT_EQ(step_value(map, m) + 1, candidate_entry(draw_real(m), p_empty, n))
        << "n " << n << " draw " << m;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CandidateMapCase,
                         ::testing::Values(1, 2, 3, 5, 6, 17, 100, 1000, 65536));

TEST(DrawMap, MapsThatCannotHoldAreNotExact) {
  EXPECT_FALSE(make_residue_map(0).exact);
  EXPECT_FALSE(make_candidate_map(5, 1.0f).exact);
  EXPECT_FALSE(make_candidate_map(5, std::numeric_limits<float>::quiet_NaN()).exact);
  // Lists too long for every entry to be drawn, or for the line to be checked, fall back.
  EXPECT_FALSE(make_candidate_map(1 << 30, 0.4f).exact);
}

class AcceptanceCase : public ::testing::TestWithParam<float> {};

TEST_P(AcceptanceCase, BoundDecidesAsTheFormulaOnEveryDraw) {
  const float de = GetParam();
  const std::uint32_t bound = acceptance_bound(de);
  const double e = std::exp(static_cast<double>(de));
  for (std::uint32_t m = 0; m < draw_count; ++m) {
    const bool literal = de >= 0.0f || static_cast<double>(draw_real(m)) <= e;
    ASSERT_EQ(m < bound, literal) << "dE " << de << " draw " << m;
  }
  EXPECT_EQ(accepted(de, draw_real(bound == 0 ? 0 : bound - 1)), bound != 0) << de;
}

INSTANTIATE_TEST_SUITE_P(Changes, AcceptanceCase,
                         ::testing::Values(0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                           -1e-30f, -1e-7f, -0.6931472f, -1.0f, -16.635532f,
                                           -103.97f, -745.2f,
                                           -std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN()));

}  // namespace
}  // namespace xpassign
