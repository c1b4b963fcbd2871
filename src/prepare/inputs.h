// The sequence and the peak lists named on the command line, read and checked.
#pragma once

#include <string>
#include <vector>

#include "peaklists/peak_list.h"
#include "prepare/prepare_request.h"

namespace xpassign::prepare {

struct Inputs {
  std::vector<peaks::Residue> residues;
  std::string sequence_file;  // the file the sequence came from
  std::vector<peaks::PeakList> lists;
  std::vector<bool> framed;        // per list: from a NEF or NMR-STAR frame
  std::vector<std::string> files;  // every input file, each once, in command-line order
  std::vector<peaks::InputWarning> warnings;
};

// Throws an input error naming the file and line of the first fault, a usage error for an
// unknown experiment name.
Inputs load_inputs(const PrepareRequest& options);

// Heights per unit of volume in a list that gives some peaks a height and others a volume alone:
// the median ratio of the peaks that have both, else the ratio of the median sizes; 1 when every
// peak has a height or none has.
double volume_scale_of(const peaks::PeakList& list);

// The most residues the assignment program takes.
constexpr std::size_t kMaxResidues = 500;
// Far above what 500 residues give in any list; keeps the grouping, quadratic in the peaks of one
// amide region, within seconds.
constexpr std::size_t kMaxPeaksPerList = 10000;

}  // namespace xpassign::prepare
