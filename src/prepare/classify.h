// Which atom each peak joined to a root gives: CA or CB, of the residue or of the one before.
#pragma once

#include <vector>

#include "prepare/spin_common.h"

namespace xpassign::prepare {

// The sign of the CB peaks of an HNCACB: that of most peaks below 36 ppm, where only CB lie;
// 0 when the list has no sign to go by.
int cb_sign_of(const peaks::PeakList& list);

// What classification knows of each list's peaks beyond their positions.
struct PeakTraits {
  std::vector<int> cb_sign;                 // per list: the sign of its CB peaks (HNCACB), 0 none
  std::vector<std::vector<char>> on_ridge;  // per list and peak: at a carbon many strips share
};
PeakTraits peak_traits(const std::vector<peaks::PeakList>& lists);

// The spin system of one root's joined peaks; peaks beyond what the experiments show go to
// `surplus`, and each carbon seen twice adds its difference to `differences`.
SpinSystem classify_root(const std::vector<peaks::PeakList>& lists, const PeakTraits& traits,
                         const std::vector<PeakRef>& joined, double wc,
                         std::vector<PeakRef>& surplus, std::vector<double>& differences);

// How badly one root's joined peaks fit together once classified (the sum of choose_roles'
// costs of each of the experiments, an experiment without a peak there counting its atoms as
// missing); lower is better.
double root_cost(const std::vector<peaks::PeakList>& lists, const PeakTraits& traits,
                 const std::vector<PeakRef>& joined, double wc,
                 const std::vector<peaks::Experiment>& experiments);

// The amide H and N of a spin system: the mean over its root and every peak that went into it.
void set_amide(const std::vector<peaks::PeakList>& lists, const Root& root, SpinSystem& s);

}  // namespace xpassign::prepare
