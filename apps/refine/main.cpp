// xpassign-refine: the command line, the prepared folder's answers, then the refinement library.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/program_main.h"
#include "ensemble/refine_step.h"
#include "formats/answers.h"
#include "io/channel.h"
#include "io/fatal.h"
#include "output/result_file.h"
#include "peaklists/load_file.h"
#include "refine/refine.h"
#include "refine_arguments.h"

// Runs one refinement from command line to exit status: the request is parsed, the answers file in
// the prepared folder is read, a RefineInput is filled from both, and refine() does the searching.
// Help and version are answered first, because parse_arguments() would refuse them as unknown
// options. The body runs inside guarded_main(), and its return value is the status.
int main(int argc, char** argv) {
  using namespace xpassign;
  namespace fs = std::filesystem;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Program program{"xpassign-refine", 2, usage_line()};
  return guarded_main(program, [&] {
    if (const auto status = answer_help_or_version(args, program.name, help_text())) return *status;
    const RefineRequest request = parse_arguments(args);
    const fs::path folder(request.folder);
    const std::string answers_path = (folder / "answers.txt").string();
    const Answers answers = read_answers(answers_path, peaks::load_file(answers_path));
    refine::RefineInput input;
    input.files = folder_files(folder.string(), answers);
    input.results = request.results;
    if (input.results.empty())
      for (std::int32_t run = 1; run <= answers.nrun; ++run)
        input.results.push_back(
            (folder / std::string(trimmed_name(result_file_name(answers.base_name, run))))
                .string());
    // A result file inside the current folder (else inside FOLDER) keeps its place under DIR,
    // so runs' files of one name in several run folders stay apart.
    const auto below = [](const std::string& file, const fs::path& dir) {
      // Purely lexical, so links are not followed and the file need not exist. For /w/run1/a.txt,
      // the folder /w gives run1/a.txt, while /w/run2 gives ../run1/a.txt, which counts as outside
      // and becomes an empty string.
      const fs::path inside = fs::absolute(file).lexically_normal().lexically_relative(
          fs::absolute(dir).lexically_normal());
      return inside.empty() || *inside.begin() == ".." ? std::string() : inside.string();
    };
    // Adds one name per result, in the same order, so out_names[i] belongs to results[i]. A result
    // outside both folders keeps only its file name.
    for (const std::string& result : input.results) {
      std::string name = below(result, fs::current_path());
      if (name.empty()) name = below(result, folder);
      input.out_names.push_back(name.empty() ? fs::path(result).filename().string() : name);
    }
    input.out_dir = request.out_dir.empty() ? (folder / "refined").string() : request.out_dir;
    input.seed = request.seed;
    input.attempts = request.attempts;
    input.score_only = request.score_only;
    input.t_sample = request.temperature;
    const refine::RefineOutcome outcome = refine::refine(input);
    // Scores are printed before the pass-through check, so any that came back still reach standard
    // output when a reason is given.
    if (request.score_only)
      for (std::size_t i = 0; i < outcome.scores.size(); ++i)
        std::printf("%s\t%.3f\n", input.results[i].c_str(), outcome.scores[i]);
    // A non-empty reason is not an error: it goes to stderr and the status stays 0.
    if (!outcome.reason.empty()) {
      std::fprintf(stderr, "xpassign-refine: passed through, nothing written: %s\n",
                   outcome.reason.c_str());
      return 0;
    }
    if (request.score_only) return 0;
    std::printf(
        "xpassign-refine: %zu searches, best log-likelihood ratio %.3f (no assignment "
        "scores above %.3f; %d distinct answers within %.0f of the best); written: %s\n",
        outcome.written.size(), outcome.best_score, outcome.bound, outcome.near_best,
        refine::kSampleSpread, input.out_dir.c_str());
    return 0;
  });
}
