// Stop signals (SIGINT, SIGTERM, SIGHUP) during the runs: the first one is only noted, so that the
// program stops at its next safe point with every finished file whole; a second one of the same
// kind takes the default action and ends the program at once.
#pragma once

#include <string_view>

namespace xpassign {

// Thrown at a safe point after a stop signal arrived; the program's entry ends by that signal.
struct StopRequest {
  int signal = 0;
};

// From now on a stop signal is noted instead of ending the program.
void catch_stop_signals();

// Throws StopRequest when a stop signal was noted.
void stop_if_signalled();

// Writes "xpassign: stopped by SIGINT" (the program's name, the signal's) on standard error after
// flushing standard output, then ends the program by the signal itself, as its default action
// would. Returns 128 + signal only should the signal not end the program.
int end_by_signal(const StopRequest& stop, std::string_view program = "xpassign");

}  // namespace xpassign
