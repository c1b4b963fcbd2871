// The refinement's reading of a prepared folder on arbitrary bytes: the sections (separated by
// "~~" lines) are the sequence, the crosspeak file of the one data set, the connection table,
// mapping.tsv and the runs' result files. A fault is an error; what is refined is written whole:
// result files of the folder's residues that the consensus reads back, and a margin table of
// every residue that its reader takes.
// fuzz-uses: src/refine src/formats src/consensus/mapping.cpp src/consensus/evidence.cpp
// fuzz-uses: src/peaklists
// fuzz-uses: src/prepare/residue_types.cpp
#include <filesystem>
#include <string>
#include <vector>

#include "consensus/evidence.h"
#include "formats/result_files.h"
#include "harness.h"
#include "io/fatal.h"
#include "refine/refine.h"

using namespace xpassign;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("refine");
  return 0;
}

namespace {

std::string slurp(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> sections =
      fuzz::split_sections({reinterpret_cast<const char*>(data), size});
  if (sections.size() < 5 || sections.size() > 8 || fuzz::is_slow_crosspeak_file(sections[1]))
    return 0;
  fuzz::reset_folder();
  const char* names[] = {"sequence.txt", "set1.txt", "connect.txt", "mapping.tsv"};
  for (int i = 0; i < 4; ++i) fuzz::put_file(names[i], sections[static_cast<std::size_t>(i)]);
  refine::RefineInput input;
  input.files = {"sequence.txt", {"set1.txt"}, "connect.txt", "."};
  for (std::size_t i = 4; i < sections.size(); ++i) {
    input.results.push_back("rslt_00" + std::to_string(i - 3) + ".txt");
    fuzz::put_file(input.results.back(), sections[i]);
  }
  input.out_dir = "refined";
  input.attempts = 64;
  input.threads = 1;
  refine::RefineOutcome outcome;
  fuzz::begin_tracking();
  try {
    outcome = refine::refine(input);
  } catch (const FatalError&) {
    fuzz::end_tracking();
    if (std::filesystem::exists("refined/refinement.tsv")) fuzz::violated("a failure wrote files");
    return 0;
  }
  fuzz::end_tracking();
  if (!outcome.refined) {
    if (std::filesystem::exists("refined")) fuzz::violated("a folder passed through wrote files");
    return 0;
  }
  try {
    const ResultRuns runs = read_result_files(outcome.written, 1);
    (void)read_margin_text(slurp(outcome.margins_file), outcome.margins_file, runs.nres);
  } catch (const FatalError& error) {
    fuzz::violated(std::string("the refined files do not read back: ") + error.what());
  }
  return 0;
}
