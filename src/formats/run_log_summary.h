// The summary lines of the run log (the miscellaneous information file): written by the core
// (output/run_log.h), three free-form lines a finished run:
//   " output file:rslt_001.txt"
//   " final good,bad,edge,used:  124  4  15  134"
//   " final score:  957.000"
// read back here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/tally.h"

namespace xpassign {

struct RunSummary {
  std::string result_file;  // as the run log names it, blanks at the end removed
  Tally tally;
  double score = 0;
};

// The summaries of the finished runs, in run order; lines of the echo before them, and a last run
// whose summary is incomplete (a stopped program), are passed over.
std::vector<RunSummary> read_run_summaries(std::string_view run_log);

}  // namespace xpassign
