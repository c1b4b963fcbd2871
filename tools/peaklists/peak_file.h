// What a NEF or NMR-STAR file holds for assignment: the molecular system and the peak lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "peak_list.h"
#include "star.h"

namespace xpassign::peaks {

struct PeakFile {
  std::vector<Residue> residues;    // of every chain, in the file's order
  std::vector<std::string> chains;  // chain codes in order of first appearance
  std::vector<PeakList> lists;      // one per spectrum frame, in the file's order
  std::vector<InputWarning> warnings;
};

// The residues of one chain; an empty chain name picks the only chain. Several chains and none
// named, or a chain the file does not have, are InputErrors that list the chains.
std::vector<Residue> select_chain(const PeakFile& peaks, const std::string& chain,
                                  const std::string& file);

// The residues' one-letter codes and chains filled in from their three-letter names; an unknown
// name becomes 'X' with a warning.
void finish_residues(PeakFile& peaks, const std::string& file);

// A loop cell's text (empty for a null or a missing column) and number (NaN for those; a text
// that is no number is an InputError naming the value's line and the tag).
std::string cell_text(const StarLoop& loop, std::size_t row, int column);
double cell_number(const StarLoop& loop, std::size_t row, int column, const std::string& file);

// The line of a loop row, from its first value.
int row_line(const StarLoop& loop, std::size_t row);

}  // namespace xpassign::peaks
