// The protein sequence: one-letter residue codes, numbered in file order.
#pragma once

#include "control/reader.h"
#include "control/run_parameters.h"
#include "control/writer.h"
#include "model/model.h"

namespace xpassign {

// Asks for the sequence file, reads its codes into model.sequence and model.nres, and shows the
// count and the codes on the screen.
void read_sequence(InputChannel& answers, OutputChannel& screen, RunParameters& params,
                   Model& model);

// The codes of one line of a sequence file appended to `sequence`: blanks, tabs and commas only
// separate, and a slash ends the line.
void append_sequence_codes(std::string_view line, std::string& sequence);

}  // namespace xpassign
