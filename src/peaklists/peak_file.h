// What a NEF or NMR-STAR file holds for assignment: the molecular system and the peak lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "peaklists/peak_list.h"
#include "peaklists/star.h"

namespace xpassign::peaks {

struct PeakFile {
  std::vector<Residue> residues;    // of every chain, in the file's order
  std::vector<std::string> chains;  // chain codes in order of first appearance
  std::vector<PeakList> lists;      // one per spectrum frame, in the file's order
  std::vector<InputWarning> warnings;
};

// The chain to assign when none is named: the only chain, else the only one of two or more amino
// acids (water, ions and ligands make chains of their own), else of several such the one the
// peak lists' assignments name alone; empty when that leaves a choice.
std::string only_protein_chain(const PeakFile& peaks);

// The residues of one chain; an empty chain name picks only_protein_chain. A choice left, or a
// chain the file does not have, are errors that list the chains.
std::vector<Residue> select_chain(const PeakFile& peaks, const std::string& chain,
                                  const std::string& file);

// Does an assignment name a residue of the sequence? Not when it is empty, nor when its chain or
// sequence code is an analysis program's placeholder for a residue not yet placed ("@-", "@12",
// "#3").
bool names_sequence_residue(const DimensionAssignment& a);

// The residues' one-letter codes and chains filled in from their three-letter names; an unknown
// name becomes 'X' with a warning.
void finish_residues(PeakFile& peaks, const std::string& file);

// A loop cell's text (empty for a null or a missing column) and number (NaN for those; a text
// that is no number is an error naming the value's line and the tag).
std::string cell_text(const StarLoop& loop, std::size_t row, int column);
double cell_number(const StarLoop& loop, std::size_t row, int column, const std::string& file);

// The line of a loop row, from its first value.
int row_line(const StarLoop& loop, std::size_t row);

// The dimension (from 0) that a loop cell numbers 1..ndim; anything else is an error.
std::size_t dimension_of(const StarLoop& loop, std::size_t row, int column, std::size_t ndim,
                         const std::string& file);

// The nucleus of each dimension from a loop of one row per dimension (ID and nucleus columns);
// the IDs must number the dimensions 1..n once each.
template <class NucleusOfRow>
std::vector<Nucleus> dimension_nuclei(const StarLoop& loop, int id, const std::string& file,
                                      NucleusOfRow nucleus_of_row) {
  if (loop.rows() > kMaxDimensions) {
    throw input_error(file, loop.line,
                      std::to_string(loop.rows()) + " dimensions; a peak list has at most " +
                          std::to_string(kMaxDimensions));
  }
  std::vector<Nucleus> nuclei(loop.rows(), Nucleus::Other);
  std::vector<bool> seen(loop.rows(), false);
  for (std::size_t row = 0; row < loop.rows(); ++row) {
    std::size_t d = dimension_of(loop, row, id, loop.rows(), file);
    if (seen[d]) {
      throw input_error(file, row_line(loop, row),
                        "dimension " + std::to_string(d + 1) + " is described twice");
    }
    seen[d] = true;
    nuclei[d] = nucleus_of_row(row);
  }
  return nuclei;
}

}  // namespace xpassign::peaks
