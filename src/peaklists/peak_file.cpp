/*
 * Reads typed values from loop cells, completes the residues of a PeakFile and picks the chain to
 * assign. The choice of a chain needs finish_residues to have run, since it relies on the list of
 * chains and on the codes, where 'X' marks what is no amino acid. Null cells travel through
 * cell_number as NaN, and dimension_of turns that NaN into an error.
 */
#include "peaklists/peak_file.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "peaklists/reader_text.h"
#include "peaklists/residue_names.h"

namespace xpassign::peaks {

namespace {

// Chains of at least two amino acids.
std::vector<std::string> protein_chains(const PeakFile& peaks) {
  std::vector<std::string> out;
  for (const std::string& chain : peaks.chains) {
    const auto amino_acids =
        std::count_if(peaks.residues.begin(), peaks.residues.end(),
                      [&](const Residue& r) { return r.chain == chain && r.code != 'X'; });
    if (amino_acids >= 2) out.push_back(chain);
  }
  return out;
}

}  // namespace

std::string only_protein_chain(const PeakFile& peaks) {
  if (peaks.chains.size() == 1) return peaks.chains.front();
  std::vector<std::string> proteins = protein_chains(peaks);
  if (proteins.size() == 1) return proteins.front();
  // Of several proteins, the one the peak lists' assignments name, when they name one only.
  std::set<std::string> named;
  // With proteins A and B, assignments that name only B give B; naming both or neither gives an
  // empty text. Names of other chains are ignored.
  for (const PeakList& list : peaks.lists)
    for (const Peak& p : list.peaks)
      for (const DimensionAssignment& a : p.assignment)
        if (std::find(proteins.begin(), proteins.end(), a.chain) != proteins.end())
          named.insert(a.chain);
  return named.size() == 1 ? *named.begin() : std::string();
}

std::vector<Residue> select_chain(const PeakFile& peaks, const std::string& chain,
                                  const std::string& file) {
  std::string all;  // the first ten chains, for the error line
  for (std::size_t i = 0; i < peaks.chains.size() && i < 10; ++i) {
    all += (i == 0 ? "" : ", ") + shown(peaks.chains[i]);
  }
  if (peaks.chains.size() > 10) all += ", ... (" + std::to_string(peaks.chains.size()) + " chains)";
  if (peaks.chains.empty())
    throw input_error(file, 0, "no molecular system (sequence) in the file");
  // A chain named by the caller is not checked here; one that the file lacks shows up as the empty
  // residue list below.
  const std::string pick = chain.empty() ? only_protein_chain(peaks) : chain;
  if (pick.empty()) {
    throw input_error(file, 0, "several chains (" + all + "): name the chain to assign");
  }
  std::vector<Residue> residues;
  for (const Residue& r : peaks.residues) {
    if (r.chain == pick) residues.push_back(r);
  }
  if (residues.empty())
    throw input_error(file, 0, "no chain " + shown(pick) + " (the chains: " + all + ")");
  return residues;
}

bool names_sequence_residue(const DimensionAssignment& a) {
  // The empty() test must come first, as s[0] decides. An empty chain passes, while an empty
  // sequence code does not.
  auto placeholder = [](const std::string& s) {
    return !s.empty() && (s[0] == '@' || s[0] == '#');
  };
  return !a.sequence_code.empty() && !placeholder(a.sequence_code) && !placeholder(a.chain);
}

void finish_residues(PeakFile& peaks, const std::string& file) {
  struct Unknown {
    std::size_t count = 0;
    std::string names;
  };
  // Collected so that each chain gets one warning and not one per residue: five unknown names give
  // the count 5, the first three names and ", ...".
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
  // A null is not parsed and stays NaN without an error; only a text that fails to parse throws.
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
  // The range test is negated so that NaN, from a null cell, fails as well. With ndim 3, "2"
  // returns 1, while 0, 4 and 2.5 are errors. The column must exist, because the error text looks
  // up its tag.
  if (!(v >= 1 && v <= static_cast<double>(ndim)) || v != std::floor(v)) {
    throw input_error(file, row_line(loop, row),
                      loop.tags[static_cast<std::size_t>(column)] + " " +
                          shown(cell_text(loop, row, column)) +
                          " is not one of the dimensions 1.." + std::to_string(ndim));
  }
  return static_cast<std::size_t>(v) - 1;
}

int row_line(const StarLoop& loop, std::size_t row) {
  return loop.at(row, 0).line;
}

}  // namespace xpassign::peaks
