// The command line of xpassign-consensus and one whole run of the command.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace xpassign {

struct ConsensusOptions {
  double min_freq = 0.8;
  bool csv = false;
  std::optional<std::string> svg_file;
  std::optional<int> sets;              // data sets per line, when the lines cannot tell
  std::optional<std::string> prepared;  // the folder the result files' input was prepared in
  std::optional<std::string> export_dir;
  bool all = false;  // export every consensus assignment, not the strong ones alone
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

// The arguments after the program name. A wrong command line is a ConsensusError marked usage.
ConsensusOptions parse_arguments(std::span<const std::string> args);

const char* usage_line();
std::string help_text();

// Runs the command: the table on standard output, the picture into its file, a failure as one
// line on standard error. Returns the exit status: 0, or 2 after a failure.
int run_consensus(std::span<const std::string> args);

}  // namespace xpassign
