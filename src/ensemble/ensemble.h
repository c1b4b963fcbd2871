// One whole run of the ensemble command.
#pragma once

#include <span>
#include <string>

namespace xpassign {

// Runs the command in the current folder: the runs, their consensus, messages on standard error
// and a summary on standard output. Returns the exit status.
int run_ensemble(std::span<const std::string> args);

}  // namespace xpassign
