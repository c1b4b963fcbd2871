// The command line of xpassign-prepare.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "prepare/layout.h"
#include "prepare/tolerances.h"

namespace xpassign::prepare {

struct PeakFileOption {
  std::string experiment;  // as typed: hsqc hnco hncaco hnca hncoca hncacb cbcaconh
  std::string axes;        // the nuclei of the columns in order ("CNH"), empty to infer them
  std::string file;
};

struct Options {
  std::string out;
  std::string nef, star;
  std::vector<PeakFileOption> peaks;
  std::string sequence;
  std::string chain;
  GivenTolerances tol;
  double label_z = 4.0;
  bool keep_assignments = false;
  Layout layout = Layout::Whole;
  bool help = false, version = false;
};

// A command line that cannot be run: the message, then the usage line.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Options parse_options(const std::vector<std::string>& args);

const char* usage_text();
const char* help_text();

}  // namespace xpassign::prepare
