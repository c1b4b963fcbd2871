// The command line of xpassign-consensus.
#pragma once

#include <span>
#include <string>

#include "consensus/consensus_run.h"

namespace xpassign {

// The arguments after the program name (-h, --help and --version answered before); a wrong
// command line throws usage_error().
ConsensusRequest parse_arguments(std::span<const std::string> args);

const char* usage_line();
std::string help_text();

}  // namespace xpassign
