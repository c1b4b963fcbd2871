// Reading the result files of several runs: the layout of their lines, the residue lines, and the
// check that all runs describe the same residues with the same number of data sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/result_layout.h"

namespace xpassign {

// The fixed fields of a result line: code (2), residue number (4), then per data set a crosspeak
// field (4) and nvalue value fields (8 each).
struct ResultLayout {
  int nspec = 0;
  int nvalue = 0;
};

inline std::size_t line_length(const ResultLayout& layout) {
  return static_cast<std::size_t>(result_line_length(layout.nspec, layout.nvalue));
}

// One result file: how messages name it, and its bytes.
struct ResultText {
  std::string name;
  std::string text;
};

// The residue lines of every run; spare-crosspeak lines are left out.
struct ResultRuns {
  ResultLayout layout;
  int nrun = 0;
  int nres = 0;
  std::string code;                  // nres residue codes, one character each
  std::vector<std::int32_t> number;  // nres residue numbers
  std::vector<std::int32_t> peak;    // run r, residue i, set k at (r * nres + i) * nspec + k
};

// The lines of a file cut at line feeds, each without one trailing carriage return. A last line
// without its line feed counts; a file that ends with a line feed has no empty line after it.
std::vector<std::string_view> split_lines(std::string_view text);

// Every layout whose lines have `length` characters, fewest data sets first.
std::vector<ResultLayout> layouts_of_length(std::size_t length);

// What is wrong with the fields of a line of the right length under `layout`; empty if nothing.
std::string field_fault(std::string_view line, const ResultLayout& layout);

// The layout of the lines of all files. `given_nspec` (from --sets) limits the choice.
ResultLayout infer_layout(std::span<const ResultText> files, std::optional<int> given_nspec);

// Reads and cross-checks all files. The first fault, in file order and then line order, ends
// with a ConsensusError naming that file and line.
ResultRuns read_runs(std::span<const ResultText> files, std::optional<int> given_nspec);

// The whole content of a file, read as bytes.
std::string load_file(const std::string& path);

}  // namespace xpassign
