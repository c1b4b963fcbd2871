// xpassign-prepare: one run of the program, from the command line to the written folder.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "prepare/inputs.h"
#include "prepare/layout.h"
#include "prepare/options.h"
#include "prepare/recipe.h"
#include "prepare/spin_systems.h"
#include "prepare/tolerances.h"

namespace xpassign::prepare {

// Everything one run works out, for the files and the report.
struct PrepareRun {
  Options options;
  Inputs inputs;
  ToleranceChoice tolerances;
  Grouping grouping;
  Prepared prepared;
  Recipe recipe;
  std::string sequence;                       // one-letter codes
  std::vector<std::string> source_names;      // per input file: its copy in the folder
  std::vector<peaks::InputWarning> warnings;  // the readers' and our own
};

// Reads, groups, labels and lays out; no file is written.
PrepareRun prepare_run(const Options& options);

// The files of the folder, by name.
std::vector<std::pair<std::string, std::string>> folder_files(const PrepareRun& run);

std::string sequence_file_text(const std::string& sequence);
std::string mapping_text(const PrepareRun& run);

// The whole program: exit status 0, 2 on any failure (one line on err).
int run_prepare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace xpassign::prepare
