// The command line of xpassign-prepare.
#pragma once

#include <span>
#include <string>

#include "prepare/prepare_request.h"

namespace xpassign::prepare {

// The arguments after the program name (-h, --help and --version answered before); a wrong
// command line throws usage_error().
PrepareRequest parse_arguments(std::span<const std::string> args);

const char* usage_text();
const char* help_text();

}  // namespace xpassign::prepare
