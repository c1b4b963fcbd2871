// The command line of xpassign-refine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace xpassign {

struct RefineRequest {
  std::string folder;
  std::vector<std::string> results;  // empty: the runs the folder's answers name
  std::string out_dir;               // empty: FOLDER/refined
  std::uint64_t seed = 1;
  std::int64_t attempts = 0;
  bool score_only = false;
  double temperature = 1.5;
};

// The arguments after the program name (-h, --help and --version answered before); a wrong
// command line throws usage_error().
RefineRequest parse_arguments(std::span<const std::string> args);

const char* usage_line();
std::string help_text();

}  // namespace xpassign
