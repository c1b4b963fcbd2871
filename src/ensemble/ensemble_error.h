// The one failure of the ensemble command before or between its runs: a line for standard error,
// then exit status 2.
#pragma once

#include <stdexcept>
#include <string>

#include "io/text.h"

namespace xpassign {

struct EnsembleError : std::runtime_error {
  explicit EnsembleError(const std::string& message, bool is_usage = false)
      : std::runtime_error(escaped(message)), usage(is_usage) {}
  bool usage = false;  // a wrong command line: the usage line follows the message
};

}  // namespace xpassign
