// Carbon referencing between lists: spectra referenced apart show one residue's carbon at
// shifts that differ by the same amount in every spin system.
#pragma once

#include <string>
#include <vector>

#include "peaklists/peak_list.h"
#include "prepare/spin_systems.h"

namespace xpassign::prepare {

struct CarbonOffsets {
  std::vector<double> offset;  // per list: its carbons minus the reference list's (0 if unknown)
  std::vector<int> pairs;      // per list: the carbons it shares with other lists at one root
  int reference = -1;          // the HNCA, else the list sharing most carbons
};

// From the carbons two lists give one atom of one spin system: the reference list's offset is 0,
// every other list's the median of its differences from the lists it shares carbons with (their
// own offsets taken off, settled in turns). A list with fewer than 10 such carbons keeps 0.
CarbonOffsets carbon_offsets(const std::vector<peaks::PeakList>& lists, const Grouping& g);

// Moves the carbons of every list whose offset is at least 0.05 ppm onto the reference and says
// so in a warning each; false when none moved.
bool apply_carbon_offsets(const CarbonOffsets& offsets, std::vector<peaks::PeakList>& lists,
                          std::vector<peaks::InputWarning>& warnings);

}  // namespace xpassign::prepare
