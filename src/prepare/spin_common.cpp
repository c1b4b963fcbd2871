/*
 * Answers the questions spin-system building asks again and again: where a peak lies, how strong
 * it is and which roots lie near a position. The functions keep no state and hand back indices
 * into the vectors passed in, so a result is good only while those vectors keep their order. H and
 * N differences are each divided by their own window before they are combined, so that both nuclei
 * weigh alike.
 */
#include "prepare/spin_common.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace xpassign::prepare {

using peaks::Experiment;
using peaks::PeakList;

double coordinate(const PeakList& list, int peak, int axis) {
  const auto& position = list.peaks[peak].position;
  return axis >= 0 && axis < static_cast<int>(position.size()) ? position[axis] : NAN;
}

double intensity(const PeakList& list, int peak) {
  const peaks::Peak& p = list.peaks[peak];
  // The scale applies to volumes only; a NaN volume stays NaN through the product.
  return !std::isnan(p.height) ? p.height : p.volume * list.volume_scale;
}

double strength(const PeakList& list, int peak) {
  const double value = intensity(list, peak);
  return std::isnan(value) ? 0.0 : std::fabs(value);
}

bool is_3d(const PeakList& list) {
  return list.experiment != Experiment::Hsqc && list.experiment != Experiment::Unknown;
}

Window window_of(const Tolerances& tol) {
  return {tol.h * kSqrt2, tol.n * kSqrt2};
}

// Index of the nearest root inside the window, the runner-up inside it (or -1), for (h, n).
std::array<int, 2> nearest_roots(const std::vector<Root>& roots, double h, double n, Window w) {
  std::array<int, 2> best = {-1, -1};
  double d0 = INFINITY, d1 = INFINITY;
  for (int r = 0; r < static_cast<int>(roots.size()); ++r) {
    const double dh = (roots[r].h - h) / w.h, dn = (roots[r].n - n) / w.n;
    // The window is a rectangle; the squared distance only ranks the roots inside it. A NaN
    // position passes this test but loses both comparisons below, so it yields -1 twice.
    if (std::fabs(dh) > 1.0 || std::fabs(dn) > 1.0) continue;
    const double d = dh * dh + dn * dn;
    if (d < d0) {
      best[1] = best[0], d1 = d0;
      best[0] = r, d0 = d;
    } else if (d < d1) {
      best[1] = r, d1 = d;
    }
  }
  return best;
}

// Peaks of one list in order of falling strength (then list order).
std::vector<int> by_strength(const PeakList& list, const std::vector<int>& peaks) {
  std::vector<int> order = peaks;
  // A peak without intensity counts as 0 here, since a NaN would break the strict ordering the
  // sort needs.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return strength(list, a) > strength(list, b); });
  return order;
}

std::vector<int> all_peaks(const PeakList& list) {
  std::vector<int> peaks(list.peaks.size());
  std::iota(peaks.begin(), peaks.end(), 0);
  return peaks;
}

// The roots within the window of (h, n), nearest first.
std::vector<int> roots_in_reach(const std::vector<Root>& roots, double h, double n, Window w) {
  std::vector<std::pair<double, int>> near;
  for (int r = 0; r < static_cast<int>(roots.size()); ++r) {
    const double dh = (roots[r].h - h) / w.h, dn = (roots[r].n - n) / w.n;
    if (std::fabs(dh) <= 1.0 && std::fabs(dn) <= 1.0) near.push_back({dh * dh + dn * dn, r});
  }
  // Pairs compare by distance, then index, so equally near roots keep root order.
  std::sort(near.begin(), near.end());
  std::vector<int> order;
  for (const auto& [d, r] : near) order.push_back(r);
  return order;
}

// The peaks one residue gives in each experiment.
int peaks_per_residue(Experiment e) {
  switch (e) {
    case Experiment::Hncacb:
      return 4;
    case Experiment::Hnca:
    case Experiment::Cbcaconh:
    case Experiment::Hncaco:
      return 2;
    default:
      return 1;
  }
}

}  // namespace xpassign::prepare
