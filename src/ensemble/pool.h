// Runs child processes, at most J at a time, with a progress line, until all have ended or a
// signal asks the ensemble to stop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ensemble/child_process.h"

namespace xpassign {

// Counts the progress lines of a program run's screen as they arrive: one per step, after the
// first run header.
struct StepCounter {
  bool in_runs = false;    // a run header has been seen
  bool line_start = true;  // the next byte starts a line
  std::string head;        // the first bytes of the line being read
  std::int64_t steps = 0;
};
void count_steps(StepCounter& counter, std::string_view bytes);

// "runs 3 of 10 done, steps 1234 of 5000, 0:42 left"
std::string progress_text(std::int64_t runs_done, std::int64_t runs, std::int64_t steps_done,
                          std::int64_t steps, double elapsed_seconds);

// "[#######.............]  35% " for `done` of `total`.
std::string progress_bar(std::int64_t done, std::int64_t total);

struct PoolJob {
  SpawnRequest request;
  std::string name;  // how messages name the job: its folder
};

struct PoolOptions {
  int jobs = 1;
  std::int64_t steps_per_job = 0;  // progress lines each job writes (0: no step count)
  std::string label;               // before the progress text: "round 2 of 3: "
  bool show_progress = false;
  bool bar = false;                             // a bar and the share done before the text
  std::string program = "xpassign-ensemble";    // how messages begin
  std::function<void(std::size_t)> on_success;  // called with a job's index as it ends well
  bool say_failures = true;  // a failed job reported as it ends (else the caller reports it)
};

struct PoolOutcome {
  bool ok = false;  // ran and ended with exit status 0
  bool started = false;
  std::string error;  // for a failed job: how it ended and its last error line
};

struct PoolResult {
  std::vector<PoolOutcome> outcomes;
  int stop_signal = 0;  // the signal that stopped the ensemble, 0 if none
};

// Blocks the signals that the ensemble waits for (interrupt, termination, hang-up, child ended),
// once at the start, so that none is lost between two waits.
void block_ensemble_signals();

// Runs every job, `jobs` at a time, in job order. A failed job is reported on standard error as
// it ends; the others go on. On an interrupt no job is started any more, the running ones get
// SIGTERM, and all of them are waited for.
PoolResult run_pool(const std::vector<PoolJob>& jobs, const PoolOptions& options);

}  // namespace xpassign
