// The command line of xpassign-assign: its own options, then xpassign-prepare's for the lists.
#pragma once

#include <span>
#include <string>

#include "assign/job.h"

namespace xpassign::assign_job {

// The arguments after the program name (-h, --help and --version answered before); a wrong
// command line throws usage_error().
AssignRequest parse_arguments(std::span<const std::string> args);

const char* usage_text();
std::string help_text();

}  // namespace xpassign::assign_job
