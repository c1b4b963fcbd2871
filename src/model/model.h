// The tables the program knows once its input files are read: sequence, spectral data sets with
// their crosspeaks and candidate lists, and the connection table. Numbers shown to the user are
// 1-based; the accessors below take them as they are shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xpassign {

inline constexpr std::int32_t max_residues = 500;
inline constexpr int name_width = 20;
inline constexpr int label_width = 20;

// One spectral data set: its crosspeaks and the candidate lists of every residue.
struct SpectrumRecord {
  std::int32_t npeak = 0;   // as read; a negative count gives empty tables
  std::int32_t nshift = 0;  // value columns of every crosspeak; as read
  // Row p holds the values of crosspeak p, then their tolerances: 2 * nshift reals a row.
  std::vector<float> peak_value;
  std::vector<std::int32_t> use_limit;
  std::vector<std::int32_t> use_count;
  std::vector<std::string> peak_label;  // 20 characters each
  // Candidate lists: residue r's list starts at cand_start[r - 1]. Residues with the same code
  // have the same list, so the lists are kept once per code, followed by one slot per residue
  // for the crosspeak given to it in advance (then ncand(r) is -1 and its list starts there).
  std::vector<std::int32_t> cand;
  std::vector<std::int64_t> cand_start;
  std::vector<std::int32_t> ncand;  // matches of residue r; -1 when it is pre-assigned
};

struct ConnectionRow {
  std::int32_t set_a = 0;
  std::int32_t set_b = 0;
  std::int32_t col_a = 0;
  std::int32_t col_b = 0;
  std::int32_t offset = 0;
};

struct ConnectionTable {
  std::vector<ConnectionRow> rows;  // rows 1..nconn in file order
};

struct Model {
  std::int32_t nres = 0;
  std::string sequence;  // codes of residues 1..nres
  std::int32_t nspec = 0;
  std::vector<std::string> crosspeak_file;  // 20 characters each, as answered
  std::vector<SpectrumRecord> spectrum;     // data sets 1..nspec
  ConnectionTable connections;
};

inline std::int64_t peak_stride(const SpectrumRecord& sp) {
  return sp.nshift > 0 ? 2 * static_cast<std::int64_t>(sp.nshift) : 0;
}

// Column col (1..2 * nshift) of crosspeak p (1..npeak).
inline float peak_value(const SpectrumRecord& sp, std::int32_t p, std::int64_t col) {
  return sp.peak_value[static_cast<std::size_t>((p - 1) * peak_stride(sp) + (col - 1))];
}

// Entry c (1-based) of residue r's candidate list.
inline std::int32_t cand(const SpectrumRecord& sp, std::int32_t r, std::int32_t c) {
  return sp.cand[static_cast<std::size_t>(sp.cand_start[r - 1] + c - 1)];
}

// A value counts as present exactly when it is at most 1000 (so NaN counts as absent).
inline bool value_present(float v) {
  return v <= 1000.0f;
}

// Connected values agree when (v - u)^2 <= t^2 + t2^2, formed in double from the stored values.
inline bool values_agree(float v, float t, float u, float t2) {
  double d = static_cast<double>(v) - static_cast<double>(u);
  double tt = static_cast<double>(t) * static_cast<double>(t);
  double tt2 = static_cast<double>(t2) * static_cast<double>(t2);
  return d * d <= tt + tt2;
}

// The assignment table: crosspeak of data set s given to residue r, 0 = none.
struct Assignment {
  std::int32_t nres = 0;
  std::int32_t nspec = 0;
  std::vector<std::int32_t> cells;  // row r, column s at (r - 1) * nspec + (s - 1)
};

inline std::int32_t& assign(Assignment& a, std::int32_t r, std::int32_t s) {
  return a.cells[static_cast<std::size_t>((r - 1) * a.nspec + (s - 1))];
}
inline std::int32_t assign(const Assignment& a, std::int32_t r, std::int32_t s) {
  return a.cells[static_cast<std::size_t>((r - 1) * a.nspec + (s - 1))];
}

Assignment make_assignment(const Model& model);

// Gives residue r crosspeak k of data set sp in advance: ncand(r) = -1, cand(r, 1) = k. The
// residue's own slot (the last nres entries of cand) takes k, so lists shared by code stay intact.
inline void mark_pre_assigned(SpectrumRecord& sp, std::int32_t nres, std::int32_t r,
                              std::int32_t k) {
  const std::int64_t slot = static_cast<std::int64_t>(sp.cand.size()) - nres + (r - 1);
  sp.cand_start[static_cast<std::size_t>(r - 1)] = slot;
  sp.cand[static_cast<std::size_t>(slot)] = k;
  sp.ncand[static_cast<std::size_t>(r - 1)] = -1;
}

}  // namespace xpassign
