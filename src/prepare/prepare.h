// xpassign-prepare's work: from the request to the written folder.
#pragma once

#include <string>
#include <vector>

#include "prepare/inputs.h"
#include "prepare/layout.h"
#include "prepare/prepare_request.h"
#include "prepare/recipe.h"
#include "prepare/spin_systems.h"
#include "prepare/tolerances.h"

namespace xpassign::prepare {

// Everything one run works out, for the files and the report.
struct PrepareRun {
  PrepareRequest options;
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
PrepareRun prepare_run(const PrepareRequest& options);

// The files of the folder, by name.
std::vector<std::pair<std::string, std::string>> folder_files(const PrepareRun& run);

std::string sequence_file_text(const std::string& sequence);
std::string mapping_text(const PrepareRun& run);

// The whole work of xpassign-prepare: reads, groups, writes the folder request.out and returns the
// summary for the screen. A failure throws FatalError and leaves no half-written folder.
std::string run_prepare(const PrepareRequest& request);

}  // namespace xpassign::prepare
