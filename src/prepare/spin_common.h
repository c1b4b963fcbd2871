// What the steps of spin-system building share: peak coordinates, the windows of agreement and
// the roots within them.
#pragma once

#include <array>
#include <vector>

#include "peaklists/peak_list.h"
#include "prepare/spin_systems.h"

namespace xpassign::prepare {

inline constexpr double kSqrt2 = 1.4142135623730951;

// The windows within which two amide positions agree.
struct Window {
  double h, n;
};
Window window_of(const Tolerances& tol);

// A peak's value on one axis; NaN for a missing axis or value.
double coordinate(const peaks::PeakList& list, int peak, int axis);
// A peak's height, or its volume when it has no height (a list integrated, not picked by
// height, keeps the signs that tell a CB from a CA); NaN with neither.
double intensity(const peaks::PeakList& list, int peak);
// A peak's intensity as a size (0 when it has none).
double strength(const peaks::PeakList& list, int peak);
bool is_3d(const peaks::PeakList& list);

std::array<int, 2> nearest_roots(const std::vector<Root>& roots, double h, double n, Window w);
std::vector<int> roots_in_reach(const std::vector<Root>& roots, double h, double n, Window w);
std::vector<int> by_strength(const peaks::PeakList& list, const std::vector<int>& peaks);
std::vector<int> all_peaks(const peaks::PeakList& list);
int peaks_per_residue(peaks::Experiment e);

}  // namespace xpassign::prepare
