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

// A value counts as present exactly when it is at most 1000 (so NaN counts as absent). A float
// compares the same in double.
inline bool value_present(double v) {
  return v <= 1000.0;
}

// The agreement test of two connected values v and u with squared tolerances tt and tt2:
// (v - u)^2 <= tt + tt2, in double.
inline bool squares_agree(double v, double tt, double u, double tt2) {
  const double d = v - u;
  return d * d <= tt + tt2;
}

// The same test from the stored values and tolerances t and t2.
inline bool values_agree(float v, float t, float u, float t2) {
  return squares_agree(v, static_cast<double>(t) * static_cast<double>(t), u,
                       static_cast<double>(t2) * static_cast<double>(t2));
}

// How a connection row reads from data set s: its partner data set, the value columns (1-based)
// in s's and in the partner's crosspeaks, and the partner residue's step (r + step). A row that
// names s on both sides reads the first way.
struct RowReading {
  bool concerns = false;
  std::int32_t partner_set = 0;
  std::int32_t own_col = 0;
  std::int32_t partner_col = 0;
  std::int32_t step = 0;
};

inline RowReading read_row(const ConnectionRow& row, std::int32_t s) {
  if (row.set_a == s) return {true, row.set_b, row.col_a, row.col_b, row.offset};
  if (row.set_b == s) return {true, row.set_a, row.col_b, row.col_a, -row.offset};
  return {};
}

// The assignment table: crosspeak of data set s given to residue r, 0 = none. Rows 0 and
// nres + 1 stand for the residues outside the chain: their cells hold the data set's outside
// index npeak + 1, so that a scorer finds every partner cell without a bounds test.
struct Assignment {
  std::int32_t nres = 0;
  std::int32_t nspec = 0;
  std::vector<std::int32_t> cells;  // row r (0..nres + 1), column s at r * nspec + (s - 1)
};

inline std::int64_t assign_position(const Assignment& a, std::int32_t r, std::int32_t s) {
  return static_cast<std::int64_t>(r) * a.nspec + (s - 1);
}

inline std::int32_t& assign(Assignment& a, std::int32_t r, std::int32_t s) {
  return a.cells[static_cast<std::size_t>(assign_position(a, r, s))];
}
inline std::int32_t assign(const Assignment& a, std::int32_t r, std::int32_t s) {
  return a.cells[static_cast<std::size_t>(assign_position(a, r, s))];
}

Assignment make_assignment(const Model& model);

// Gives residue r crosspeak p of data set sp in advance: ncand(r) = -1, cand(r, 1) = p. The
// residue's own slot (the last nres entries of cand) takes p, so lists shared by code stay intact.
inline void mark_pre_assigned(SpectrumRecord& sp, std::int32_t nres, std::int32_t r,
                              std::int32_t p) {
  const std::int64_t slot = static_cast<std::int64_t>(sp.cand.size()) - nres + (r - 1);
  sp.cand_start[static_cast<std::size_t>(r - 1)] = slot;
  sp.cand[static_cast<std::size_t>(slot)] = p;
  sp.ncand[static_cast<std::size_t>(r - 1)] = -1;
}

}  // namespace xpassign
