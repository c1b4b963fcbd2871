// The closing lines of xpassign-assign: how much was assigned, how sure, and what to try when
// the result is weak.
#pragma once

#include <string>

#include "consensus/consensus.h"
#include "consensus/export.h"

namespace xpassign::assign_job {

// The mean confidence of the residues the consensus places: the share of them expected right.
double expected_right(const Consensus& consensus);

// `results` names the result files the consensus read, as a shell pattern below `out`
// ("runs/refined/run-*/rslt_*.txt").
std::string summary_text(const Consensus& consensus, double min_freq, const ExportSummary& exported,
                         const std::string& out, const std::string& results);

}  // namespace xpassign::assign_job
