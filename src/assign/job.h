// xpassign-assign: peak lists to assigned shifts in one folder. Prepare, independent program runs
// on every core, their refinement, consensus and export, each step a call of its companion's
// library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "prepare/prepare_request.h"

namespace xpassign::assign_job {

struct AssignRequest {
  prepare::PrepareRequest prepare;     // the peak lists and choices of xpassign-prepare; out unused
  std::string out;                     // the job's folder
  int jobs = 0;                        // program runs at a time; 0: one per core
  std::optional<std::int32_t> seed;    // base of the runs' seeds; default: the recipe's
  std::optional<int> runs;             // program runs; default: the recipe's runs
  std::optional<int> steps, attempts;  // per run; default: the recipe's
  bool quick = false;                  // 8 runs of a fifth of the recipe's attempts
  bool refine = true;                  // refine the runs before their consensus
  bool resume = false;                 // keep the runs an earlier call finished in `out`
};

// The folders and files of a job, relative to its folder.
inline constexpr const char* kPreparedDir = "prepared";
inline constexpr const char* kRunsDir = "runs";
inline constexpr const char* kAssignedDir = "assigned";
inline constexpr const char* kJobFile = "job.txt";
inline constexpr const char* kFinishedFile = "finished";  // in a run folder that ended well

// Runs the whole job, printing the prepare summary and the closing summary on standard output and
// the progress on standard error. Returns the exit status: 0, 1 when runs failed, 128 + signal
// when interrupted. A fault before or between the steps throws FatalError.
int run_assign_job(const AssignRequest& request);

}  // namespace xpassign::assign_job
