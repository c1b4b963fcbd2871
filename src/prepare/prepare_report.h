// What xpassign-prepare found, for report.txt and, shorter, for the screen.
#pragma once

#include <string>

namespace xpassign::prepare {

struct PrepareRun;

std::string report_text(const PrepareRun& run, const std::string& version);
std::string screen_summary(const PrepareRun& run);

// The search's speed assumed for the expected run time (attempts per second, one core).
constexpr double kAttemptsPerSecond = 12e6;

}  // namespace xpassign::prepare
