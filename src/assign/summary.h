// The closing lines of xpassign-assign: how much was assigned, how sure, and what to try when
// the result is weak.
#pragma once

#include <string>
#include <vector>

#include "consensus/consensus.h"
#include "consensus/export.h"

namespace xpassign::assign_job {

// The mean confidence of the residues the consensus places: the share of them expected right.
double expected_right(const Consensus& consensus);

// What the job knows beyond the consensus, for the advice on a weak result.
struct JobFacts {
  std::string out;                    // the job's folder, as given
  std::string results;                // the result files the consensus read, a pattern below `out`
                                      // ("runs/refined/run-*/rslt_*.txt")
  int attempts = 0;                   // per step, of each run
  std::vector<std::string> warnings;  // the preparation's, as report.txt gives them
};

std::string summary_text(const Consensus& consensus, double min_freq, const ExportSummary& exported,
                         const JobFacts& job);

}  // namespace xpassign::assign_job
