// Reading the result files of several runs: the layout of their lines, the residue lines, and the
// check that all runs describe the same residues with the same number of data sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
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

// What a result file may hold. The program writes at most 500 residue lines and no line longer
// than 16 MiB; anything beyond these is refused before it can exhaust memory.
inline constexpr std::size_t kMaxLine = 16777216;
inline constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 30;
inline constexpr int kMaxResidues = max_residues;
inline constexpr std::size_t kMaxCrosspeakFields = std::size_t{1} << 24;  // over all runs

// One result file held in memory: how messages name it, and its bytes.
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

// Lines one at a time from a file or from bytes in memory, each without its line feed and one
// carriage return before it. A last line without its line feed counts; a file that ends with a
// line feed has no empty line after it. A line longer than kMaxLine, or more than kMaxFileBytes
// in all, is an error naming the file and line.
struct LineReader {
  std::string_view name;
  std::FILE* file = nullptr;  // read from here when set, else from `memory`
  std::string_view memory;
  std::size_t line_number = 0;  // of the line last returned, 1-based
  std::int64_t bytes = 0;       // consumed so far
  std::vector<char> buffer;
  std::size_t begin = 0, end = 0;  // unread bytes of `buffer`
  bool at_end = false;
};

bool next_line(LineReader& reader, std::string& line);

// The lines of bytes in memory, as the reader cuts them.
std::vector<std::string> split_lines(std::string_view text);

// Every layout whose lines have `length` characters, fewest data sets first.
std::vector<ResultLayout> layouts_of_length(std::size_t length);

// What is wrong with the fields of a line of the right length under `layout`; empty if nothing.
std::string field_fault(std::string_view line, const ResultLayout& layout);

// Reads and cross-checks all files, each once, line by line. Of the layouts that give the length
// of the first line, the one under which every line parses is taken (`given_nspec`, from --sets,
// limits the choice). The first fault in file order, then line order, ends with a
// error naming that file and line.
ResultRuns read_runs(std::span<const ResultText> files, std::optional<int> given_nspec);
ResultRuns read_result_files(std::span<const std::string> paths, std::optional<int> given_nspec);

// The layout read_runs settles on.
ResultLayout infer_layout(std::span<const ResultText> files, std::optional<int> given_nspec);

}  // namespace xpassign
