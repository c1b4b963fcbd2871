// The roots of spin systems (amide positions from the HSQC, or from 3D peaks where it has none),
// each 3D list's referencing offset against them, and side-chain NH2 groups.
#pragma once

#include <array>
#include <vector>

#include "prepare/spin_common.h"

namespace xpassign::prepare {

// The roots from the HSQC, or from the 3D list with most amide positions; false without any.
bool make_roots(const std::vector<peaks::PeakList>& lists, Window w, Grouping& g);

// Spin systems whose HSQC peak is missing: unjoined 3D peaks of one amide position seen in at
// least two experiments.
void add_roots_from_unjoined(const std::vector<peaks::PeakList>& lists,
                             const std::vector<PeakRef>& free, Window w, Grouping& g);

// The deviations of a 3D list's peaks from the only root within a wide window around the
// list's offset; peaks at their root's position exactly (copied from it) are only counted.
RootDeviations list_deviations(const std::vector<peaks::PeakList>& lists,
                               const std::vector<Root>& roots, int l, std::array<double, 2> offset);
// A 3D list's referencing offset (H, N) against the roots; 0 with too few peaks.
std::array<double, 2> list_offset(const std::vector<peaks::PeakList>& lists,
                                  const std::vector<Root>& roots, int l);
// The lists with each 3D list's amide positions moved by its referencing offset onto the roots'.
std::vector<peaks::PeakList> referenced(const std::vector<peaks::PeakList>& lists, Grouping& g);

void find_nh2_pairs(const std::vector<int>& empty, Window w, Grouping& g);
void remove_nh2_with_carbons(Window w, double wc, Grouping& g);
// NH2 groups the two above miss (one proton's peaks missed, carbons agreeing in part): neither
// root shows a carbon of its own residue, as every backbone amide does in an HNCA or HNCACB.
void pair_nh2_without_own_carbons(Window w, double wc, Grouping& g);

}  // namespace xpassign::prepare
