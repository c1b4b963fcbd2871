// One whole run of xpassign-consensus: the result files read, their consensus formed, the picture
// and the export written, the table returned.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace xpassign {

struct ConsensusRequest {
  double min_freq = 0.8;
  bool csv = false;
  std::optional<std::string> svg_file;
  std::optional<std::string> html_file;  // the report page; needs `prepared`
  std::optional<int> sets;               // data sets per line, when the lines cannot tell
  std::optional<std::string> prepared;   // the folder the result files' input was prepared in
  std::optional<std::string> export_dir;
  bool all = false;  // export every consensus assignment, not the strong ones alone
  std::vector<std::string> files;
};

// Writes the picture and the export when asked for and returns the table for standard output.
// A failure throws FatalError; no half-written picture or export is left.
std::string run_consensus(const ConsensusRequest& request);

}  // namespace xpassign
