// The consensus command's reading of result files of any bytes, any number of them, against an
// independent count of the votes, and its three reports.
// fuzz-uses: src/formats/result_files.cpp src/consensus/consensus.cpp
// fuzz-uses: src/consensus/consensus_report.cpp src/consensus/picture.cpp
#include <cstdlib>

#include "consensus/consensus.h"
#include "consensus/consensus_report.h"
#include "formats/result_files.h"
#include "harness.h"
#include "io/fatal.h"

using namespace xpassign;

namespace {

// The answer of a cell by counting every run's vote against every other: most runs, then the
// smallest crosspeak.
ConsensusCell counted(const ResultRuns& runs, std::size_t cell, std::size_t ncell) {
  // Three runs voting 5, -5 and 7 give peak 5 with count 2 and conflicts 1; votes 3, 3, 7, 7 tie,
  // and 3 wins as the smaller.
  ConsensusCell best;
  for (int r = 0; r < runs.nrun; ++r) {
    const std::int32_t peak = std::abs(runs.peak[r * ncell + cell]);
    std::int32_t count = 0, conflicts = 0;
    for (int s = 0; s < runs.nrun; ++s) {
      const std::int32_t other = runs.peak[s * ncell + cell];
      // Votes are grouped by magnitude, so 5 and -5 support the same crosspeak and the negative
      // ones are tallied as conflicts. Zero is a vote too and can win the cell.
      if (std::abs(other) == peak) {
        ++count;
        conflicts += other < 0 ? 1 : 0;
      }
    }
    if (peak != 0) best.any_peak = true;
    if (count > best.count || (count == best.count && peak < best.peak)) {
      // The whole struct is replaced here, so any_peak is handed over; otherwise a crosspeak seen
      // in an earlier run would be forgotten when another value takes the lead.
      best = {peak, count, conflicts, best.any_peak};
    }
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("consensus");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> sections =
      fuzz::split_sections({reinterpret_cast<const char*>(data), size});
  fuzz::reset_folder();
  std::vector<std::string> paths;
  for (std::size_t f = 0; f < sections.size(); ++f) {
    paths.push_back(std::string(1, 'r').append(std::to_string(f + 1)).append(".txt"));
    fuzz::put_file(paths.back(), sections[f]);
  }
  // A first byte of 1..4 stands for --sets.
  std::optional<int> sets;
  // The byte is only looked at, not removed, so it also stays as the first byte of the first file.
  if (size > 0 && data[0] >= 1 && data[0] <= 4) sets = data[0];
  ResultRuns runs;
  try {
    // A refused set of files is a valid outcome, provided that the error says something.
    runs = read_result_files(paths, sets);
  } catch (const FatalError& error) {
    if (std::string_view(error.what()).empty()) fuzz::violated("an empty error message");
    return 0;
  }
  const std::size_t ncell = static_cast<std::size_t>(runs.nres) * runs.layout.nspec;
  // The sizes are checked before counted() indexes the table, where the vote of run r for cell c
  // lies at r * ncell + c.
  if (runs.nrun != static_cast<int>(paths.size()) || runs.peak.size() != runs.nrun * ncell ||
      runs.code.size() != static_cast<std::size_t>(runs.nres)) {
    fuzz::violated("the runs' tables do not have their sizes");
  }
  const Consensus consensus = form_consensus(runs);
  for (std::size_t c = 0; c < ncell; ++c) {
    const ConsensusCell want = counted(runs, c, ncell), got = consensus.cell[c];
    if (got.peak != want.peak || got.count != want.count || got.conflicts != want.conflicts ||
        got.any_peak != want.any_peak) {
      fuzz::violated("cell " + std::to_string(c) + " differs from the counted votes");
    }
  }
  const std::string table = text_report(consensus, 0.8), csv = csv_report(consensus);
  const std::string svg = svg_report(consensus, 0.8);
  std::size_t csv_lines = 0;
  for (const char ch : csv) csv_lines += ch == '\n' ? 1 : 0;
  // The CSV report must have one line per residue and one more: 4 residues need 5 line feeds.
  if (csv_lines != static_cast<std::size_t>(runs.nres) + 1 || !svg.ends_with("</svg>\n") ||
      table.empty()) {
    fuzz::violated("a report is incomplete");
  }
  return 0;
}
