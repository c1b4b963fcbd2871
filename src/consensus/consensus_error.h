// The one failure of the consensus command: a line for standard error, then exit status 2.
#pragma once

#include <stdexcept>
#include <string>

#include "io/text.h"

namespace xpassign {

struct ConsensusError : std::runtime_error {
  ConsensusError(const std::string& message, bool is_usage)
      : std::runtime_error(escaped(message)), usage(is_usage) {}
  bool usage = false;  // a wrong command line: the usage line follows the message
};

}  // namespace xpassign
