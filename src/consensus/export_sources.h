// The source peak lists of a prepared folder, read again for the export: every list the mapping
// names, each mapped peak checked to stand in it at its row with its id and positions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "consensus/mapping.h"
#include "peaklists/peak_list.h"
#include "peaklists/star.h"

namespace xpassign {

// A peak list of the prepared folder's sources, with the frame it came from for NEF files.
struct SourceList {
  std::string source;  // as the mapping names it, inside the prepared folder
  std::string name;    // as the mapping names the list: frame name, or "."
  peaks::PeakList list;
  std::optional<peaks::StarFrame> nef_frame;
  std::string experiment;                            // option name, for the Sparky file's name
  std::optional<peaks::StarFrame> molecular_system;  // a NEF source's own, kept whole
};

// Every list of every source the mapping names; each mapped peak must stand in its list at its
// row with its id and positions.
std::vector<SourceList> load_sources(const std::string& prepared, const Mapping& mapping);

// The dimension of a list that holds a nucleus (the first such), or -1.
int dimension_of(const peaks::PeakList& list, peaks::Nucleus nucleus);

}  // namespace xpassign
