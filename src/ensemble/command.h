// The command line of xpassign-ensemble.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace xpassign {

struct EnsembleOptions {
  std::int64_t runs = 0;
  int jobs = 0;  // 0: one per core this process may use
  std::optional<std::int32_t> seed;
  std::string out = "ensemble";
  bool print_jobs = false;
  int rounds = 1;
  bool help = false;
  bool version = false;
  std::string answers;
};

// The arguments after the program name. A wrong command line is an EnsembleError marked usage.
EnsembleOptions parse_arguments(std::span<const std::string> args);

const char* usage_line();
std::string help_text();
const char* version_text();

// The cores this process may run on.
int available_cores();

}  // namespace xpassign
