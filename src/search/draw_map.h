// The search's draws as integer step functions of the 24 bits m of a draw (the draw is m / 2^24).
// Each map is found once from the very floating-point formula it replaces, so every pick is the
// same; the formulas stay here as the reference.
#pragma once

#include <cstdint>
#include <vector>

namespace xpassign {

inline constexpr std::uint32_t draw_count = 1u << 24;  // the draws are m / 2^24, m < 2^24

// The real of draw m, exact in single precision.
inline float draw_real(std::uint32_t m) {
  return static_cast<float>(m) * (1.0f / 16777216.0f);
}

// The residue (1..nres) that a draw x picks: trunc(x * 0.99999f * nres) + 1, in double.
std::int32_t residue_of_draw(float x, std::int32_t nres);

// The entry (1..n) of a candidate list of n entries that a proposal draw y >= p_empty picks:
// z = (y - p_empty) * 0.99999f / (1 - p_empty) in double, stored in single; trunc(n * z) + 1.
std::int32_t candidate_entry(float y, float p_empty, std::int32_t n);

// The first draw m whose real m / 2^24 is not below p_empty (2^24 when none is).
std::uint32_t first_draw_not_below(float p_empty);

// A non-decreasing step function f from the draws lo..2^24-1 onto 0..n-1, held as its
// thresholds: threshold[j] is the first draw with f >= j (threshold[0] = lo, threshold[n] = 2^24).
// A fixed-point line guesses f or one below it, and one comparison with a threshold settles
// which; the guess is checked against every threshold when the map is made, and a map whose
// guess could miss is not exact and is not used.
struct StepMap {
  std::uint32_t lo = 0;
  std::uint64_t slope = 0;      // 2^40 times the mean rise of f per draw
  std::uint64_t intercept = 0;  // 2^39 - lo * slope, modulo 2^64: the line rounds to nearest
  bool exact = false;
  std::vector<std::uint32_t> threshold;
};

inline constexpr int step_map_shift = 40;

// f(m) + 1 for lo <= m < 2^24: the guess plus one, and one more from its threshold.
inline std::int64_t step_value_plus_one(const std::uint32_t* threshold, std::uint64_t slope,
                                        std::uint64_t intercept, std::uint32_t m) {
  const std::uint64_t g = (m * slope + intercept) >> step_map_shift;
  return static_cast<std::int64_t>(g) + (m >= threshold[g] ? 1 : 0);
}

inline std::int32_t step_value(const StepMap& map, std::uint32_t m) {
  return static_cast<std::int32_t>(
      step_value_plus_one(map.threshold.data(), map.slope, map.intercept, m) - 1);
}

// The map of residue_of_draw minus 1 over all draws.
StepMap make_residue_map(std::int32_t nres);

// The map of candidate_entry minus 1 over the draws from first_draw_not_below(p_empty).
StepMap make_candidate_map(std::int32_t n, float p_empty);

}  // namespace xpassign
