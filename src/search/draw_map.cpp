#include "search/draw_map.h"

#include <cmath>

namespace xpassign {

namespace {

// Lines steeper than this could overflow the guess's 64-bit product.
constexpr std::uint64_t max_slope = std::uint64_t{1} << 38;

// The first draw in below..above with f >= j, given f(above) >= j and that f does not decrease:
// a few steps from `near` (the formula's inverse, which is off by a draw or two at most), or by
// bisection when they do not settle it; either way the same draw.
template <typename F>
std::uint32_t first_reaching(F f, std::int32_t j, std::uint32_t below, std::uint32_t above,
                             double near) {
  if (f(below) >= j) return below;
  constexpr int max_steps = 8;
  if (near > below && near < above) {
    std::uint32_t m = static_cast<std::uint32_t>(near);
    for (int k = 0; k < max_steps; ++k) {
      if (f(m) < j) {
        below = m;  // the first draw reaching j is above m
        if (f(m + 1) >= j) return m + 1;
        ++m;
      } else {
        above = m;
        if (f(m - 1) < j) return m;
        --m;
      }
      if (m <= below || m >= above) break;
    }
  }
  while (above - below > 1) {  // f(below) < j <= f(above)
    const std::uint32_t mid = below + (above - below) / 2;
    if (f(mid) >= j) {
      above = mid;
    } else {
      below = mid;
    }
  }
  return above;
}

// Thresholds of f (f does not decrease; `inverse(j)` is about where it reaches j), then a line
// through the last threshold reached, checked: guess <= f <= guess + 1 on every draw exactly when
// the first draw where the guess reaches j is at or after the threshold of j, and the threshold of
// j + 1 is at or after it.
template <typename F, typename I>
StepMap make_step_map(std::uint32_t lo, std::int32_t n, F f, I inverse) {
  StepMap map;
  map.lo = lo;
  // Longer lists are not mapped: their thresholds would cost more than the formula.
  if (n < 1 || n > (1 << 22) || lo >= draw_count) return map;
  map.threshold.assign(static_cast<std::size_t>(n) + 1, draw_count);
  map.threshold[0] = lo;
  const std::int32_t top = f(draw_count - 1);
  std::int32_t reached = 0;
  for (std::int32_t j = 1; j < n && j <= top; ++j) {
    // f(2^24 - 1) = top >= j
    map.threshold[static_cast<std::size_t>(j)] = first_reaching(
        f, j, map.threshold[static_cast<std::size_t>(j - 1)], draw_count - 1, inverse(j));
    reached = j;
  }
  const std::uint32_t span = map.threshold[static_cast<std::size_t>(reached)] - lo;
  if (reached > 0 && span > 0) {
    map.slope = (static_cast<std::uint64_t>(reached) << step_map_shift) / span;
  }
  map.intercept = (std::uint64_t{1} << (step_map_shift - 1)) - lo * map.slope;
  if (map.slope >= max_slope || f(lo) < 0 || top >= n) return map;
  auto first_guess = [&](std::int64_t j) -> std::uint64_t {  // first draw with guess >= j
    if (map.slope == 0) return draw_count;
    const std::uint64_t need = (static_cast<std::uint64_t>(j + 1) << step_map_shift) -
                               (std::uint64_t{1} << (step_map_shift - 1));
    return lo + (need + map.slope - 1) / map.slope;
  };
  for (std::int64_t j = 0; j <= n; ++j) {
    const std::uint64_t guess_at = first_guess(j);
    const std::uint64_t at = j < n ? map.threshold[static_cast<std::size_t>(j)] : draw_count;
    if (guess_at < draw_count && guess_at < at) return map;
    if (j >= 1 && at < draw_count && at < first_guess(j - 1)) return map;
  }
  map.exact = true;
  return map;
}

}  // namespace

std::int32_t residue_of_draw(float x, std::int32_t nres) {
  return static_cast<std::int32_t>(static_cast<double>(x) * static_cast<double>(0.99999f) *
                                   static_cast<double>(nres)) +
         1;
}

std::int32_t candidate_entry(float y, float p_empty, std::int32_t n) {
  const float z =
      static_cast<float>((static_cast<double>(y) - static_cast<double>(p_empty)) *
                         static_cast<double>(0.99999f) / (1.0 - static_cast<double>(p_empty)));
  return static_cast<std::int32_t>(static_cast<double>(n) * static_cast<double>(z)) + 1;
}

std::uint32_t first_draw_not_below(float p_empty) {
  std::uint32_t below = 0;
  std::uint32_t above = draw_count;
  if (!(draw_real(0) < p_empty)) return 0;
  while (above - below > 1) {  // draw `below` is below p_empty, `above` is not (or is 2^24)
    const std::uint32_t mid = below + (above - below) / 2;
    if (draw_real(mid) < p_empty) {
      below = mid;
    } else {
      above = mid;
    }
  }
  return above;
}

StepMap make_residue_map(std::int32_t nres) {
  return make_step_map(
      0, nres, [nres](std::uint32_t m) { return residue_of_draw(draw_real(m), nres) - 1; },
      [nres](std::int32_t j) {
        return static_cast<double>(j) * 16777216.0 /
               (static_cast<double>(0.99999f) * static_cast<double>(nres));
      });
}

StepMap make_candidate_map(std::int32_t n, float p_empty) {
  if (!(p_empty >= 0.0f && p_empty < 1.0f)) return StepMap{};
  return make_step_map(
      first_draw_not_below(p_empty), n,
      [n, p_empty](std::uint32_t m) { return candidate_entry(draw_real(m), p_empty, n) - 1; },
      [n, p_empty](std::int32_t j) {
        const double p = static_cast<double>(p_empty);
        return (p + static_cast<double>(j) / static_cast<double>(n) * (1.0 - p) /
                        static_cast<double>(0.99999f)) *
               16777216.0;
      });
}

}  // namespace xpassign
