// A protein of six residues with two data sets, and answers for short runs: the ensemble's
// fixture.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "e2e/program_run.h"

namespace xpassign::testing {

inline const std::string tiny_peaks =
    "4 2\n"
    "8.1 120 0.05 0.5 1 GA\n"
    "8.3 118 0.05 0.5 1 SK\n"
    "7.9 122 0.05 0.5 1 LV\n"
    "8.5 115 0.05 0.5 1 GASKLV\n";

// Answers naming the given files; 20 steps of 100 attempts, two runs per program run.
inline std::string tiny_answers(const std::string& seq, const std::string& p1,
                                const std::string& p2, const std::string& conn,
                                const std::string& seed = "42", const std::string& base = "rslt_",
                                const std::string& misc = "misc.txt") {
  return seq + "\n2\n" + p1 + "\n" + p2 + "\n" + conn + "\n" + seed +
         "\n0.1 5\n0.1 5\n0.1 3\n0.1 3\n20 100\n2\n" + base + "\n" + misc + "\n";
}

// Writes the input files of the tiny case into `folder` under their usual names.
inline void write_tiny_inputs(const std::filesystem::path& folder) {
  write_file(folder / "seq.txt", "GASKLV\n");
  write_file(folder / "p1.txt", tiny_peaks);
  write_file(folder / "p2.txt", tiny_peaks);
  write_file(folder / "conn.txt", "2\n1 2 1 1 0\n1 2 2 2 0\n");
}

}  // namespace xpassign::testing
