// The refinement as a step of the ensemble: after a round's runs, when the input folder is a
// prepared one, the runs' result files are refined and the consensus reads the refined files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ensemble/run_folder.h"
#include "formats/answers.h"
#include "refine/problem.h"

namespace xpassign {

// The prepared folder's files as its answers name them, relative to the folder.
refine::FolderFiles folder_files(const std::string& folder, const Answers& answers);

// Whether `folder` was written by xpassign-prepare (it holds the mapping of its records).
bool is_prepared_folder(const std::filesystem::path& folder);

// Whether the refinement reads the folder the layout's inputs come from (the default layout).
bool refinable_inputs(const RunLayout& layout, const std::filesystem::path& input_dir);

// Refines the result files (relative to `round`) into round/refined and returns the refined
// files relative to `round`; returns `files` unchanged when the folder's layout is not refined.
// Says on standard output what it did.
std::vector<std::string> refine_round(const RunLayout& layout,
                                      const std::filesystem::path& input_dir,
                                      const std::filesystem::path& round,
                                      const std::vector<std::string>& files, std::uint64_t seed);

}  // namespace xpassign
