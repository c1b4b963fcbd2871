// The joins of peaks near two roots, settled by how well each root's peaks then fit together.
#pragma once

#include <vector>

#include "prepare/amide_groups.h"
#include "prepare/classify.h"

namespace xpassign::prepare {

// A peak within reach of two roots moves to the other one, alone or in exchange for a peak of
// the same list there, when the two spin systems then fit better as a whole: their carbons agree
// across experiments, their signs and strengths are those of their atoms, and the peaks lie
// near their roots. Neighbours' peaks that the per-list joins mixed up are sorted out this way.
void refine_joins(const std::vector<peaks::PeakList>& lists, const std::vector<Root>& roots,
                  Window w, double wc, const PeakTraits& traits, Joined& j);

}  // namespace xpassign::prepare
