#include "peaklists/peak_file.h"

#include <cmath>
#include <map>
#include <set>

#include "peaklists/residue_names.h"
#include "peaklists/reader_text.h"

namespace xpassign::peaks {

std::vector<Residue> select_chain(const PeakFile& peaks, const std::string& chain,
                                  const std::string& file) {
  std::string all;  // the first ten chains, for the error line
  for (std::size_t i = 0; i < peaks.chains.size() && i < 10; ++i) {
    all += (i == 0 ? "" : ", ") + shown(peaks.chains[i]);
  }
  if (peaks.chains.size() > 10) all += ", ... (" + std::to_string(peaks.chains.size()) + " chains)";
  if (peaks.chains.empty()) throw input_error(file, 0, "no molecular system (sequence) in the file");
  if (chain.empty() && peaks.chains.size() > 1) {
    throw input_error(file, 0, "several chains (" + all + "): name the chain to assign");
  }
  const std::string& pick = chain.empty() ? peaks.chains.front() : chain;
  std::vector<Residue> residues;
  for (const Residue& r : peaks.residues) {
    if (r.chain == pick) residues.push_back(r);
  }
  if (residues.empty())
    throw input_error(file, 0, "no chain " + shown(pick) + " (the chains: " + all + ")");
  return residues;
}

void finish_residues(PeakFile& peaks, const std::string& file) {
  struct Unknown {
    std::size_t count = 0;
    std::string names;
  };
  std::map<std::string, Unknown> unknown;  // by chain
  std::set<std::string> seen;
  for (Residue& r : peaks.residues) {
    r.name = to_upper(r.name);
    char code = code_of_name(r.name);
    r.code = code == 0 ? 'X' : code;
    if (code == 0) {
      Unknown& u = unknown[r.chain];
      if (++u.count <= 3) u.names += (u.names.empty() ? "" : ", ") + shown(r.name);
    }
    if (seen.insert(r.chain).second) peaks.chains.push_back(r.chain);
  }
  for (const auto& [chain, u] : unknown) {
    peaks.warnings.push_back({file, 0,
                              "chain " + shown(chain) + ": " + std::to_string(u.count) +
                                  " residues are no amino acid (" + u.names +
                                  (u.count > 3 ? ", ..." : "") + "); read as X"});
  }
}

std::string cell_text(const StarLoop& loop, std::size_t row, int column) {
  if (column < 0) return {};
  const StarValue& v = loop.at(row, static_cast<std::size_t>(column));
  return v.null ? std::string() : v.text;
}

double cell_number(const StarLoop& loop, std::size_t row, int column, const std::string& file) {
  if (column < 0) return NAN;
  const StarValue& v = loop.at(row, static_cast<std::size_t>(column));
  double number = NAN;
  if (!v.null && !parse_number(v.text, number)) {
    throw input_error(
        file, v.line,
        loop.tags[static_cast<std::size_t>(column)] + " must be a number, not " + shown(v.text));
  }
  return number;
}

std::size_t dimension_of(const StarLoop& loop, std::size_t row, int column, std::size_t ndim,
                         const std::string& file) {
  double v = cell_number(loop, row, column, file);
  if (!(v >= 1 && v <= static_cast<double>(ndim)) || v != std::floor(v)) {
    throw input_error(file, row_line(loop, row),
                     loop.tags[static_cast<std::size_t>(column)] + " " +
                         shown(cell_text(loop, row, column)) + " is not one of the dimensions 1.." +
                         std::to_string(ndim));
  }
  return static_cast<std::size_t>(v) - 1;
}

int row_line(const StarLoop& loop, std::size_t row) {
  return loop.at(row, 0).line;
}

}  // namespace xpassign::peaks
