// The tolerances per nucleus: as given on the command line, or estimated from the scatter of the
// peaks that belong together in the data.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "peaklists/peak_list.h"
#include "prepare/spin_systems.h"

namespace xpassign::prepare {

// "H=0.03,N=0.3,C=0.3", any of the three, in any order; false (and a message) when malformed.
struct GivenTolerances {
  std::optional<double> h, n, c;
};
bool parse_tolerances(const std::string& text, GivenTolerances& out, std::string& message);

// The spread of values around their centre: 1.4826 x the median absolute deviation from the
// median, the standard deviation for normal scatter and robust to stray pairs.
double robust_sd(std::vector<double> values);

struct ToleranceChoice {
  Tolerances tol;
  std::array<std::string, 3> how;  // per nucleus H, N, C: "given", "estimated from ...", "default"
  int copied = 0;                  // 3D peaks at their HSQC peak's position exactly
  int scattering = 0;              // 3D peaks the amide spread was estimated from
};

// H and N from the deviations of 3D peaks from their root, leaving out peaks whose position was
// copied from their root; the tolerance is 1.5 times their spread (the agreement window,
// tolerance x sqrt 2, spans about 2 spreads: the joins look further for stragglers), never below
// the scatter of real spectra (0.01 ppm H, 0.1 ppm N).
void estimate_amide(const std::vector<peaks::PeakList>& lists, const GivenTolerances& given,
                    ToleranceChoice& choice);

// The spin systems at the chosen tolerances, the H and N ones (unless given) widened while many
// 3D peaks join no root and widening brings them in.
Grouping group_with_widening(const std::vector<peaks::PeakList>& lists,
                             const GivenTolerances& given, ToleranceChoice& choice);

// C from one carbon seen in two experiments at one root: their difference has sqrt 2 times the
// spread of one peak, and the tolerance is 3 spreads of one peak.
void estimate_carbon(const std::vector<double>& differences, const GivenTolerances& given,
                     ToleranceChoice& choice);

}  // namespace xpassign::prepare
