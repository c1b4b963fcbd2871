// Which atom each peak joined to a root gives: CA or CB, of the residue or of the one before.
#pragma once

#include <vector>

#include "prepare/spin_common.h"

namespace xpassign::prepare {

// The sign of the CB peaks of an HNCACB: that of most peaks below 36 ppm, where only CB lie;
// 0 when the list has no sign to go by.
int cb_sign_of(const peaks::PeakList& list);

// The spin system of one root's joined peaks; peaks beyond what the experiments show go to
// `surplus`, and each carbon seen twice adds its difference to `differences`.
SpinSystem classify_root(const std::vector<peaks::PeakList>& lists, const std::vector<int>& cb_sign,
                         const std::vector<PeakRef>& joined, double wc,
                         std::vector<PeakRef>& surplus, std::vector<double>& differences);

// The amide H and N of a spin system: the mean over its root and every peak that went into it.
void set_amide(const std::vector<peaks::PeakList>& lists, const Root& root, SpinSystem& s);

}  // namespace xpassign::prepare
