// The 3D peaks of each amide: grouped per list, and the groups joined to the roots.
#pragma once

#include <vector>

#include "prepare/spin_common.h"

namespace xpassign::prepare {

struct Joined {
  std::vector<std::vector<PeakRef>> per_root;
  std::vector<PeakRef> unjoined;
  std::vector<Ambiguity> ambiguous;
  int moved = 0;   // contested peaks moved to another root when both fit better
  int merged = 0;  // roots of 3D peaks joined to the root of their amide
  // Per list: the spread of one amide's peaks around their strip's mean, in windows (0 for none).
  std::vector<double> strip_sd;
};

// Each list's peaks are grouped by amide, and the groups joined to the roots one to one at the
// least cost (distance, and carbons the root's other experiments do not show); `stragglers`
// lets a group near no root reach a little further.
Joined join_peaks(const std::vector<peaks::PeakList>& lists, const std::vector<Root>& roots,
                  Window w, double wc, bool stragglers);

}  // namespace xpassign::prepare
