// Aliased carbon positions put back where the peaks lie: a list whose file declares its carbon
// dimension aliased (the positions inside the spectral window) is unfolded by whole widths.
#pragma once

#include <vector>

#include "peaklists/peak_list.h"

namespace xpassign::prepare {

// For each list with an aliased carbon dimension: every peak's carbon becomes the listed value
// plus the whole number of widths that puts it in the range of its experiment's carbons (8-80
// ppm, carbonyls 165-185); of several, the one another list shows at the same amide (within
// 0.05 ppm H, 0.5 N, 0.5 C), else the likeliest CA or CB shift. The position's text follows
// the value. One warning per list says how many moved and how.
void unfold_aliased(std::vector<peaks::PeakList>& lists,
                    std::vector<peaks::InputWarning>& warnings);

}  // namespace xpassign::prepare
