// How far the best assignment stands from the best alternative at each residue: every other record
// the residue may hold (the displaced one swapped, dropped or put on an empty residue), segments
// around it slid by one, and the end points of the other searches.
#pragma once

#include <vector>

#include "refine/search.h"

namespace xpassign::refine {

struct ResidueMargin {
  int record = 0;
  double margin = 0;     // >= 0; infinity when no alternative exists
  int alternative = -1;  // record of the best alternative (0 none); -1 when there is none
  int agree = 0;         // searches that ended with `record` here
};

// Takes every alternative below that scores better than the assignment, until none does.
void polish(const Problem& p, const Tables& t, const std::vector<std::vector<int>>& cands, State& s,
            Work& w);

// Polishes `best`, then measures each residue's margin (never negative). `ends` are the searches'
// end points, none better than `best`.
std::vector<ResidueMargin> residue_margins(const Problem& p, const Tables& t,
                                           const std::vector<std::vector<int>>& cands,
                                           const std::vector<State>& ends, State& best, Work& w);

inline constexpr double kTie = 0.001;  // margins below this are ties

}  // namespace xpassign::refine
