// Scoring one cell of an assignment against the cells it is connected to.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"

namespace xpassign {

struct CellScore {
  std::int32_t good = 0;
  std::int32_t bad = 0;
  std::int32_t edge = 0;
};

inline bool operator==(const CellScore& a, const CellScore& b) {
  return a.good == b.good && a.bad == b.bad && a.edge == b.edge;
}

// Cell (r, s) scored as if it held crosspeak p (0 = none), against the current contents of all
// other cells, walking every connection row with fresh tallies. The plain form: the search uses
// score_cell_fast, which must give the same results.
CellScore score_cell(const Model& model, const Assignment& a, std::int32_t r, std::int32_t s,
                     std::int32_t p);

// One connection row as seen from one data set: columns 0-based into its own crosspeak row and
// into the partner's.
struct ScoreLink {
  std::int64_t own_value;
  std::int64_t own_tolerance;
  std::int64_t partner_value;
  std::int64_t partner_tolerance;
};

// The rows of one data set that reach the same partner cell (partner data set, residue step):
// together they count at most once as good, once as bad and once as edge.
struct ScoreGroup {
  std::int32_t partner_set = 0;  // 1-based
  std::int32_t step = 0;         // partner residue = r + step
  std::int32_t first_link = 0;
  std::int32_t nlink = 0;
};

// The connection rows indexed by data set with their reading direction resolved.
struct ScoreIndex {
  std::vector<std::int32_t> group_start;  // data set s has groups group_start[s-1]..group_start[s]
  std::vector<ScoreGroup> groups;
  std::vector<ScoreLink> links;
};

ScoreIndex make_score_index(const Model& model);

CellScore score_cell_fast(const ScoreIndex& index, const Model& model, const Assignment& a,
                          std::int32_t r, std::int32_t s, std::int32_t p);

// The weighted total w1 x good - w2 x bad - w3 x edge + w4 x used, formed in double from left to
// right and stored in single precision.
float weighted_total(std::int32_t good, std::int32_t bad, std::int32_t edge, std::int32_t used,
                     const float w[4]);

}  // namespace xpassign
