// One whole run of xpassign-ensemble: the run folders, the runs on a pool of processes, the
// consensus of every round.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace xpassign {

struct EnsembleRequest {
  std::int64_t runs = 0;
  int jobs = 0;  // 0: one per core this process may use
  std::optional<std::int32_t> seed;
  std::string out = "ensemble";
  bool print_jobs = false;
  int rounds = 1;
  bool refine = true;  // refine the runs before their consensus when the folder is a prepared one
  std::string answers;
};

// Runs the request in the current folder: the runs, their consensus, messages on standard error
// and a summary on standard output. Returns the exit status (0, 1 when a run or the consensus
// failed, 128 + the signal when interrupted); a failure before the runs throws FatalError.
int run_ensemble(const EnsembleRequest& request);

// The cores this process may run on.
int available_cores();

}  // namespace xpassign
