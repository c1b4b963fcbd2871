// The refinement step after the runs: the runs' result files of a prepared folder searched again
// under the likelihood of their links, written as result files of the same names and a table of
// per-residue margins (docs/refinement.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "refine/likelihood.h"
#include "refine/margins.h"
#include "refine/problem.h"

namespace xpassign::refine {

struct RefineInput {
  FolderFiles files;
  std::vector<std::string> results;  // the runs' result files: one search starts from each
  std::string out_dir;               // created when missing
  // Names of the refined files inside out_dir, one per result file (folders made as needed);
  // empty: the result files' own names.
  std::vector<std::string> out_names;
  std::uint64_t seed = 1;
  std::int64_t attempts = 0;           // per search; 0: kAttemptsPerResidue for every residue
  double t_start = 3.0, t_end = 0.05;  // the annealing's temperatures (log-likelihood units)
  // Of the walks whose ends are written: 1 samples the likelihood itself; a little warmer makes
  // up for the links it counts as independent that are not (measured: docs/refinement.md).
  double t_sample = 1.5;
  int threads = 0;  // searches at a time; 0: one per core (the bytes are the same for any number)
  LikelihoodParams likelihood;
  bool score_only = false;  // only score the result files as they are: nothing searched or written
};

inline constexpr std::int64_t kAttemptsPerResidue = 4000;
inline constexpr int kMaxRounds = 5;         // of searches from the best found so far
inline constexpr double kRoundGain = 0.5;    // a round that gains less is the last
inline constexpr double kSampleSpread = 10;  // ends further below the best are not sampled

struct RefineOutcome {
  bool refined = false;
  std::string reason;                // why the folder was passed through, when it was
  std::vector<std::string> written;  // the refined result files, in the order of the inputs
  std::string margins_file;
  double best_score = 0;       // log-likelihood ratio of the best assignment
  double bound = 0;            // no assignment scores more (the relaxation's bound)
  int near_best = 0;           // distinct search ends within kSampleSpread of the best, with it
  std::vector<double> scores;  // of each written sample
};

// The searches and margins on a problem, without files: one search from each start.
struct Refined {
  std::vector<State> ends;
  int best = 0;  // index of the end with the highest score
  State best_state;
  double bound = 0;   // no assignment scores more
  int near_best = 1;  // distinct ends of the first searches within kSampleSpread of the best
  std::vector<ResidueMargin> margins;  // residues 1..nres at 1..nres; agree counts samples
  std::vector<State> samples;          // one per start, drawn around the best: the result files
};
struct SearchParams {
  AnnealParams anneal;
  double t_sample = 1.5;
  std::uint64_t seed = 1;
  int threads = 1;
};
Refined refine_problem(const Problem& p, const Tables& t,
                       const std::vector<std::vector<int>>& starts, const SearchParams& search);

// The starts of n walks: the best, and every kBestShare-th from another of the distinct ends
// within kSampleSpread of it in turn, so that where good ends disagree the walks do too and the
// residue is not strong, while the best keeps the majority. An end further below is a search
// that failed, not an answer the data allow (without CB most runs' ends lay 50-150 below the
// best and their walks outvoted it in the consensus).
inline constexpr std::size_t kBestShare = 3;
std::vector<State> walk_starts(const std::vector<State>& ends, const State& best, std::size_t n,
                               int* near_best = nullptr);

// The table of margins (one header line, then one line per residue).
std::string margins_text(const Problem& p, const Refined& r);

// Reads the folder and the result files, refines and writes. A folder whose layout is not the
// default one is passed through: nothing written, `reason` says why. A fault is a FatalError
// naming the file; nothing is left half-written.
RefineOutcome refine(const RefineInput& input);

}  // namespace xpassign::refine
