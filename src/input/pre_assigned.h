// Residues given a crosspeak in advance by a residue number in its label.
#pragma once

#include "control/writer.h"
#include "model/model.h"

namespace xpassign {

// Reports and marks the residues that data set s (1-based) gives a crosspeak in advance.
void find_pre_assigned(OutputChannel& screen, Model& model, std::int32_t s);

}  // namespace xpassign
