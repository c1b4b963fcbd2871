// The consensus of several runs: per residue and data set, the crosspeak most runs agree on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/result_files.h"

namespace xpassign {

struct ConsensusCell {
  std::int32_t peak = 0;   // most frequent crosspeak, sign dropped; ties to the smallest; 0 = none
  std::int32_t count = 0;  // runs that gave it
  std::int32_t conflicts = 0;  // of those runs, how many marked it conflicting
  bool any_peak = false;       // some run gave this residue a crosspeak in this data set
};

// The answer that the most runs gave after the consensus one (ties to the smaller number).
struct RunnerUp {
  std::int32_t peak = 0;
  std::int32_t count = 0;  // 0 when every run gave the consensus answer
};

// What the records' values say of a residue's consensus answer (with the prepared folder).
struct Evidence {
  int links = 0;         // value pairs with a neighbour's consensus records that both records hold
  int bad = 0;           // of them, farther apart than the tolerance
  int alternatives = 0;  // other records of the residue's type that fit as many of its links
  int stretch = 1;       // residues in the run of neighbours joined by fitting links it is part of
  double margin = -1;    // the refinement's log-likelihood margin (docs/refinement.md); -1: none
  // Of the runs before their refinement, the share that gave the residue its consensus answer in
  // every data set; -1 when the result files are not refined ones. The refinement draws runs
  // that disagreed onto one answer; an answer no run had found by itself is less sure.
  double raw_agree = -1;
};

struct Consensus {
  int nrun = 0;
  int nres = 0;
  int nspec = 0;
  std::string code;                  // nres residue codes
  std::vector<std::int32_t> number;  // nres residue numbers
  std::vector<ConsensusCell> cell;   // residue i, set k at i * nspec + k
  std::vector<RunnerUp> second;      // as cell
  // Per residue, the runs that gave it the consensus answer in every data set at once: its spin
  // system is trusted when the records of all data sets agree across runs.
  std::vector<std::int32_t> agree;
  // Per residue when the records' values are known (filled by weigh_links), else empty.
  std::vector<Evidence> evidence;
  // Whether the records carry CB shifts: without them neighbours link by CA (and C) alone, and a
  // short stretch placed wrongly as a whole fits as well as the right one.
  bool cb_links = true;
};

struct SetSummary {
  int strong = 0;     // residues whose cell is strong
  int with_peak = 0;  // residues with a crosspeak in any run
  int shared = 0;     // crosspeaks that are the consensus of more than one residue
};

Consensus form_consensus(const ResultRuns& runs);

// A crosspeak (not 0) given by at least the fraction `min_freq` of the runs.
bool is_strong(const ConsensusCell& cell, int nrun, double min_freq);

// Residue i's cell of set k is strong, and, when the records' values are known, the data decide
// the residue.
bool is_strong(const Consensus& consensus, int i, int k, double min_freq);

// The data decide residue i: it has two links or more, the refinement (when there is one) does
// not call it a tie, with CB shifts at least kDecidedRawAgreeWithCb of the runs before a
// refinement had found its answer, and its confidence is at least kStrongConfidence. Always so
// without the records' values. (Measured on simulated lists: docs/confidence.md.)
bool decided(const Consensus& consensus, int i);
inline constexpr double kStrongConfidence = 0.95;
inline constexpr double kTieMargin =
    0.001;  // a margin below it: the data cannot tell the two apart
inline constexpr double kDecidedRawAgreeWithCb = 0.3;
// Without CB shifts a stretch shorter than this is often placed wrongly as a whole (a feature of
// the confidence).
inline constexpr int kLongStretchWithoutCb = 10;

// One entry per data set.
std::vector<SetSummary> summarize(const Consensus& consensus, double min_freq);

// Runs that agree on the whole residue, as a fraction of all runs.
double agreement(const Consensus& consensus, int i);

// The share of residues like residue i that hold their true spin system: from the agreement and,
// when known, the evidence (calibrated on simulated lists, docs/confidence.md). Without evidence,
// the agreement.
double confidence(const Consensus& consensus, int i);

// How the confidence held up on simulated lists the model was not fitted on (the held-out half
// of the calibration set, docs/confidence.md): per bin of confidence, the residues in it, their
// mean confidence and the share of them right. The report shows it beside the page's own bins.
struct CalibrationBin {
  double low = 0, high = 0;  // the bin: low <= confidence < high (the last one includes 1)
  int residues = 0;
  double mean = 0;
  double right = 0;
};
const std::vector<CalibrationBin>& held_out_calibration();

// count / nrun with two decimals, halves rounded up, computed exactly: "0.67" for 2 of 3.
std::string frequency_text(std::int32_t count, int nrun);

}  // namespace xpassign
