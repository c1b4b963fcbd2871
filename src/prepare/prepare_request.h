// What one run of xpassign-prepare is asked to do: the peak lists, the sequence, the folder to
// write and the choices of the command line.
#pragma once

#include <optional>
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

struct PrepareRequest {
  std::string out;
  std::string nef, star;
  std::vector<PeakFileOption> peaks;
  std::string sequence;
  std::string chain;
  GivenTolerances tol;
  double label_z = 4.0;
  bool keep_assignments = false;
  Layout layout = Layout::Whole;
};

}  // namespace xpassign::prepare
