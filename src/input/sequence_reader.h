// The protein sequence file: one-letter residue codes, numbered in file order.
#pragma once

#include <string>
#include <string_view>

#include "io/channel.h"

namespace xpassign {

// Every code of an open sequence file; more than max_residues codes stop the program.
std::string read_sequence_file(InputChannel& file);

// The codes of one line of a sequence file appended to `sequence`: blanks, tabs and commas only
// separate, and a slash ends the line.
void append_sequence_codes(std::string_view line, std::string& sequence);

}  // namespace xpassign
