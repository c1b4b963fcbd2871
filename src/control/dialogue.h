// The program's single path of control: the dialogue, then the independent runs.
#pragma once

#include "control/reader.h"
#include "control/writer.h"

namespace xpassign {

// Asks every question on `answers`, reads the input files, performs the runs and writes their
// results. Returns the exit status (0); a failure ends the program through fatal().
int run_program(InputChannel& answers, OutputChannel& screen);

// The program on standard input and standard output.
int run_program();

}  // namespace xpassign
