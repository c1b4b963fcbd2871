// The connection table: which value columns of which data sets agree, for the same or a
// neighbouring residue.
#pragma once

#include "control/reader.h"
#include "control/run_parameters.h"
#include "control/writer.h"
#include "model/model.h"

namespace xpassign {

// Asks for the connection table file and reads it into model.connections. A row naming a data
// set, a value column or an offset outside the model stops the program as soon as it is read.
void read_connection_table(InputChannel& answers, OutputChannel& screen, RunParameters& params,
                           Model& model);

// Reads the table from an open file, checking every row against the model's data sets.
void read_connection_rows(InputChannel& file, Model& model);

}  // namespace xpassign
