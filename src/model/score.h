// Scoring one cell of an assignment against the cells it is connected to.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"
#include "model/tally.h"

namespace xpassign {

// The scorers count good, bad and edge of one cell; its own use (the `used` count) is the
// caller's, so their results leave `used` at 0.

// Cell (r, s) scored as if it held crosspeak p (0 = none), against the current contents of all
// other cells, walking every connection row with fresh tallies. The plain form: the search uses
// score_cell_fast, which must give the same results.
Tally score_cell(const Model& model, const Assignment& a, std::int32_t r, std::int32_t s,
                 std::int32_t p);

// One value of one crosspeak as the agreement test uses it: the value and its squared
// tolerance, both exact in double.
struct ScoreEntry {
  double value;
  double tolerance_squared;
};

// One connection row as seen from one data set: its value column (0-based) in its own
// crosspeaks and in the partner's.
struct ScoreLink {
  std::int32_t own_col;
  std::int32_t partner_col;
};

// The rows of one data set that reach the same partner cell (partner data set, residue step):
// together they count at most once as good, once as bad and once as edge.
struct ScoreGroup {
  std::int32_t partner_set = 0;  // 1-based
  std::int32_t step = 0;         // partner residue = r + step
  std::int32_t first_link = 0;
  std::int32_t nlink = 0;
  // The group's verdict for every pair of own crosspeak p and partner crosspeak q (0 = none
  // included), entry verdict_start + p * own_stride + q * partner_stride of the verdict nibbles
  // (two a byte, the even entry in the low half): 1 good, 2 bad,
  // 4 edge, or'ed. A group and its mirror (the same rows read from the partner's side) reach the
  // same verdicts, so they share one table with the strides swapped. verdict_start is -1 when
  // the table would be too large and the rows are evaluated instead.
  std::int64_t verdict_start = -1;
  std::int64_t own_stride = 0;
  std::int64_t partner_stride = 0;
};

// The connection rows indexed by data set with their reading direction resolved, and the
// crosspeak values laid out for the agreement test.
struct ScoreIndex {
  std::int32_t nres = 0;
  std::vector<std::int32_t> group_start;  // data set s has groups group_start[s-1]..group_start[s]
  std::vector<ScoreGroup> groups;
  std::vector<ScoreLink> links;
  std::vector<std::vector<ScoreEntry>> entries;  // per data set: npeak rows of nshift entries
  std::vector<std::int64_t> stride;              // per data set: entries a row
  std::vector<std::uint8_t> verdict;             // the verdict tables of the groups, packed
};

// Groups get verdict tables while their total size stays within `verdict_budget` entries.
inline constexpr std::int64_t default_verdict_budget = std::int64_t{1} << 24;
ScoreIndex make_score_index(const Model& model,
                            std::int64_t verdict_budget = default_verdict_budget);

// score_cell through the index: the same results without walking rows of other data sets.
Tally score_cell_fast(const ScoreIndex& index, const Assignment& a, std::int32_t r, std::int32_t s,
                      std::int32_t p);

// The change of the three counts when cell (r, s) changes from p_old to p_new: score_cell for
// p_new minus score_cell for p_old, both against the unchanged assignment.
Tally score_move(const ScoreIndex& index, const Assignment& a, std::int32_t r, std::int32_t s,
                 std::int32_t p_old, std::int32_t p_new);

}  // namespace xpassign
