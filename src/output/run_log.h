// The miscellaneous information file (echo of the inputs, a summary per run) and the screen
// lines of the runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "io/channel.h"
#include "model/model.h"
#include "model/run_parameters.h"
#include "model/tally.h"

namespace xpassign {

// Lines 1 to 3 of the miscellaneous information file: file names, weights, steps and attempts.
void write_echo(OutputChannel& misc, const RunParameters& params, const Model& model);

// "run number " and the run number, on the screen.
void write_run_header(OutputChannel& screen, std::int32_t irun);

// The progress line of one step: weights, counts, acceptance fraction.
void write_progress(OutputChannel& screen, const float w[4], const Tally& tally, float faccept);

// The three summary lines of a run: result file name, final counts, final score.
void write_run_summary(OutputChannel& misc, std::string_view result_name, const Tally& tally,
                       const float w[4]);

}  // namespace xpassign
