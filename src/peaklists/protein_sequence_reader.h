// Sequence files: FASTA (one record), plain one-letter text, or three-letter names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "peaklists/peak_list.h"

namespace xpassign::peaks {

struct SequenceRead {
  std::vector<Residue> residues;  // numbered "1".."n", no chain
  std::vector<InputWarning> warnings;
};

// One-letter codes may be in lower case and spread over lines with blanks between them;
// three-letter names ("MET GLN ILE", any case) are separated by blanks or commas. A FASTA header
// line is skipped and a final '*' ends the sequence. Unknown codes or names, digits and a second
// FASTA record are errors naming the line.
SequenceRead read_sequence(std::string_view text, const std::string& file);

}  // namespace xpassign::peaks
