// Rounds: the crosspeaks that the runs of one round agree on are given in advance in the next.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/model.h"

namespace xpassign {

// A residue's data set whose crosspeak most runs agree on.
struct StrongCell {
  std::int32_t r = 0;  // residue
  std::int32_t s = 0;  // data set
  std::int32_t p = 0;  // crosspeak
};

// The cells whose most frequent crosspeak over the result files (a conflict mark counts as the
// same crosspeak, ties go to the smaller number) is not 0 and was given by at least 4 in 5 runs.
// The files are read by formats/result_files.h; a file that does not fit nres residues and nspec
// data sets of nvalue values is an error naming the file (and line).
std::vector<StrongCell> strong_cells(const std::vector<std::filesystem::path>& results,
                                     std::int32_t nres, std::int32_t nspec, std::int32_t nvalue);

// Adds residue r to a 20-character label so that the crosspeak is given to r in advance, with a
// separator that is no residue code after a label ending in a digit. When the label has no room,
// characters that neither match a residue code nor belong to a residue number make room; false
// when there is still none (the label is unchanged then).
bool pin_label(std::string& label, std::int32_t r, const std::string& sequence);

// The sequence and crosspeak files read by the program's own readers; a failure is an
// error naming the file.
std::string read_sequence_at(const std::filesystem::path& file);
SpectrumRecord read_crosspeaks_at(const std::filesystem::path& file);

struct PinCount {
  std::int64_t pinned = 0;   // strong cells given in advance in the next round
  std::int64_t no_room = 0;  // strong cells whose label had no room
};

// The crosspeak records of the next round: the original ones with the strong cells pinned,
// except cells that the original labels already give in advance.
PinCount pin_strong_cells(const Model& original, const std::vector<StrongCell>& strong,
                          std::vector<SpectrumRecord>& next);

}  // namespace xpassign
