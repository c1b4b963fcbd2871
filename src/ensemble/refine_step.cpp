/*
 * Translates between the ensemble's file lists and the refinement. layout_files turns a run layout
 * into the refinement's list of inputs, which refinable_inputs uses to ask whether they can be
 * refined and refine_round to do it. refine_round hands back the names that the consensus should
 * read, which are the unrefined ones when the refinement declines. folder_files builds the same
 * kind of list straight from the answers, without a layout.
 */
#include "ensemble/refine_step.h"

#include <cstdio>

#include "io/channel.h"
#include "refine/refine.h"

namespace xpassign {

namespace fs = std::filesystem;

// The names are stored with blanks around them and are trimmed before use. An absolute name
// replaces the folder when the two are joined.
refine::FolderFiles folder_files(const std::string& folder, const Answers& answers) {
  const auto in_folder = [&](const std::string& stored) {
    return (fs::path(folder) / std::string(trimmed_name(stored))).string();
  };
  refine::FolderFiles files;
  files.folder = folder;
  files.sequence = in_folder(answers.sequence_file);
  for (const std::string& set : answers.crosspeak_file) files.sets.push_back(in_folder(set));
  files.connections = in_folder(answers.connection_file);
  return files;
}

bool is_prepared_folder(const fs::path& folder) {
  // With the error code a missing or unreadable folder gives false instead of an exception.
  std::error_code ec;
  return fs::is_regular_file(folder / "mapping.tsv", ec);
}

namespace {

// Goes by position: the first input is the sequence, the last the connection table, and those
// between are the crosspeak files in data set order. Four inputs thus give two sets, at 1 and 2.
// plan_run_layout builds this order, and changing it there would mix up the files here. The
// sources are used, not the names in a run folder, so a file exchanged by set_input_source is the
// one read.
refine::FolderFiles layout_files(const RunLayout& layout, const fs::path& input_dir) {
  refine::FolderFiles files;
  files.folder = input_dir.string();
  files.sequence = layout.inputs.front().source.string();
  for (std::size_t i = 1; i + 1 < layout.inputs.size(); ++i)
    files.sets.push_back(layout.inputs[i].source.string());
  files.connections = layout.inputs.back().source.string();
  return files;
}

}  // namespace

bool refinable_inputs(const RunLayout& layout, const fs::path& input_dir) {
  // An empty reason means that nothing stands against refining. The model is loaded in full to
  // find out, and a failure to load is not caught here.
  return refine::unrefinable_reason(refine::load_model(layout_files(layout, input_dir))).empty();
}

std::vector<std::string> refine_round(const RunLayout& layout, const fs::path& input_dir,
                                      const fs::path& round, const std::vector<std::string>& files,
                                      std::uint64_t seed) {
  refine::RefineInput input;
  input.files = layout_files(layout, input_dir);
  for (const std::string& f : files) {
    // Each name serves twice: under the round's folder as the file to read, and unchanged as the
    // name to write below refined.
    input.results.push_back((round / f).string());
    input.out_names.push_back(f);
  }
  input.out_dir = (round / "refined").string();
  input.seed = seed;
  const refine::RefineOutcome outcome = refine::refine(input);
  if (!outcome.refined) {
    std::printf("not refined (%s); the consensus reads the runs\n", outcome.reason.c_str());
    return files;
  }
  std::printf(
      "refined %zu result files (best log-likelihood ratio %.3f) into %s; no assignment "
      "scores above %.3f; %d distinct answers within %.0f of the best\n",
      outcome.written.size(), outcome.best_score, input.out_dir.c_str(), outcome.bound,
      outcome.near_best, refine::kSampleSpread);
  std::vector<std::string> refined;
  // Keeps the order of the given files; a result file r.1 comes back as refined/r.1.
  for (const std::string& f : files) refined.push_back("refined/" + f);
  return refined;
}

}  // namespace xpassign
