// The connection table: which value columns of which data sets agree, for the same or a
// neighbouring residue.
#pragma once

#include "io/channel.h"
#include "model/model.h"

namespace xpassign {

// `nconn`, then nconn rows, each checked against the model's data sets as soon as it is read: a
// row naming a data set, a value column or an offset outside them stops the program.
ConnectionTable read_connection_file(InputChannel& file, const Model& model);

}  // namespace xpassign
