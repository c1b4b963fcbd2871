// The roots of spin systems (amide positions from the HSQC, or from 3D peaks where it has none),
// each 3D list's referencing offset against them, and side-chain NH2 groups.
#pragma once

#include <vector>

#include "prepare/spin_common.h"

namespace xpassign::prepare {

// The roots from the HSQC, or from the 3D list with most amide positions; false without any.
bool make_roots(const std::vector<peaks::PeakList>& lists, Window w, Grouping& g);

// Spin systems whose HSQC peak is missing: unjoined 3D peaks of one amide position seen in at
// least two experiments.
void add_roots_from_unjoined(const std::vector<peaks::PeakList>& lists,
                             const std::vector<PeakRef>& free, Window w, Grouping& g);

// The deviations of a 3D list's peaks from the only root within a wide window.
RootDeviations list_deviations(const std::vector<peaks::PeakList>& lists,
                               const std::vector<Root>& roots, int l);
// A list's referencing offset against the roots: a robust centre of the deviations.
double offset_of(std::vector<double> v);
// The lists with each 3D list's amide positions moved by its referencing offset onto the roots'.
std::vector<peaks::PeakList> referenced(const std::vector<peaks::PeakList>& lists, Grouping& g);

void find_nh2_pairs(const std::vector<int>& empty, Window w, Grouping& g);
void remove_nh2_with_carbons(Window w, double wc, Grouping& g);

}  // namespace xpassign::prepare
