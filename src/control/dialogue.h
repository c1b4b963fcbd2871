// The program's single path of control: the dialogue, every question and echo in its order, then
// the independent runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/run_loop.h"
#include "io/channel.h"
#include "model/model.h"
#include "model/run_parameters.h"
#include "search/random.h"

namespace xpassign {

// An input file of the run, kept so that no output replaces it.
struct ReadFile {
  FileIdentity identity;
  std::string role;  // "the protein sequence file", "crosspeak file 2"
};

// What a program run holds: its channels, the answers, the tables read and the random stream.
struct Dialogue {
  InputChannel& answers;
  OutputChannel& screen;
  RunParameters params;
  Model model;
  RandomStream stream;
  std::vector<ReadFile> read_files = {};
};

// The questions in their order, each with its prompt, its answer and what it reads or echoes.
void ask_sequence(Dialogue& d);
void ask_crosspeak_files(Dialogue& d);
void ask_connection_table(Dialogue& d);
void ask_run_parameters(Dialogue& d);

// Builds the candidate lists of data set s, and marks and shows the residues that its labels give
// a crosspeak in advance.
void prepare_data_set(OutputChannel& screen, Model& model, std::int32_t s);

// The whole dialogue and every run on the given channels. Returns 0; a failure throws FatalError.
// With `catch_signals`, a stop signal during the runs throws StopRequest at the next safe point:
// before a run's result file is created, or after a step. `Scorer::plain` makes the literal
// search (no tables or maps, every row walked on every attempt): the reference the program's
// speed and output are measured against, with the same bytes.
int run_program(InputChannel& answers, OutputChannel& screen, bool catch_signals = false,
                Scorer scorer = Scorer::fast);

// The program on standard input and standard output; ends by the stop signal that stopped it. A
// failure throws FatalError, which the program's entry (cli/program_main.h) reports.
int program_main(Scorer scorer = Scorer::fast);

}  // namespace xpassign
