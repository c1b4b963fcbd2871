#include "refine/margins.h"

#include <cmath>
#include <limits>

namespace xpassign::refine {

namespace {

struct Best {
  double delta = -std::numeric_limits<double>::infinity();
  int record = -1;
  int cells[kMaxChange][2] = {};  // the change that gives it, to take it when it is better
  int n = 0;
};

// Scores the pending change of `w` as an alternative of residue i and puts the assignment back.
void try_change(const Problem& p, const Tables& t, State& s, Work& w, int i, Best& best) {
  if (!change_allowed(p, s, w)) return;
  const double delta = apply_change(t, s, w);
  const int record = s.a[static_cast<std::size_t>(i)];
  undo_change(s, w);
  s.score -= delta;
  if (delta <= best.delta) return;
  best.delta = delta;
  best.record = record;
  best.n = w.n;
  for (int c = 0; c < w.n; ++c) best.cells[c][0] = w.res[c], best.cells[c][1] = w.rec[c];
}

// Residue i given record k; the record it held dropped, swapped to k's residue or put on an
// empty residue.
void try_record(const Problem& p, const Tables& t, State& s, Work& w, int i, int k, Best& best) {
  const int held = s.a[static_cast<std::size_t>(i)];
  const int j = k == 0 ? 0 : s.owner[static_cast<std::size_t>(k)];
  const auto attempt = [&](int to_j, int place) {
    w.n = 0;
    add_cell(w, i, k);
    if (j != 0) add_cell(w, j, to_j);
    if (place > 0) add_cell(w, place, held);
    try_change(p, t, s, w, i, best);
  };
  attempt(0, 0);                 // the record held is dropped
  if (j != 0) attempt(held, 0);  // or swapped to k's residue
  if (held == 0) return;
  for (int e : w.empty)  // or put on an empty residue
    if (e != i) attempt(0, e);
}

void try_slides(const Problem& p, const Tables& t, State& s, Work& w, int i, Best& best) {
  for (int len = 2; len <= kMaxSlide; ++len)
    for (int first = std::max(1, i - len + 1); first <= i && first + len - 1 <= p.nres; ++first)
      for (int right = 0; right < 2; ++right) {
        w.n = 0;
        for (int m = 0; m < len; ++m) {
          const int from = right ? (m == 0 ? first + len - 1 : first + m - 1)
                                 : (m == len - 1 ? first : first + m + 1);
          add_cell(w, first + m, s.a[static_cast<std::size_t>(from)]);
        }
        if (w.rec[i - first] != s.a[static_cast<std::size_t>(i)]) try_change(p, t, s, w, i, best);
      }
}

Best best_alternative(const Problem& p, const Tables& t, const std::vector<std::vector<int>>& cands,
                      const std::vector<State>& ends, State& s, Work& w, int i) {
  Best best;
  if (p.fixed[static_cast<std::size_t>(i - 1)] != 0) return best;
  const int held = s.a[static_cast<std::size_t>(i)];
  w.empty.clear();  // reserved for every residue: no allocation
  for (int r = 1; r <= p.nres; ++r)
    if (s.a[static_cast<std::size_t>(r)] == 0) w.empty.push_back(r);
  for (int k : cands[static_cast<std::size_t>(i)])
    if (k != held) try_record(p, t, s, w, i, k, best);
  if (held != 0) try_record(p, t, s, w, i, 0, best);
  try_slides(p, t, s, w, i, best);
  for (const State& e : ends) {
    const int k = e.a[static_cast<std::size_t>(i)];
    if (k != held && e.score - s.score > best.delta) {
      best.delta = e.score - s.score;
      best.record = k;
      best.n = 0;  // not a local change; an end that scores better was taken before
    }
  }
  return best;
}

}  // namespace

void polish(const Problem& p, const Tables& t, const std::vector<std::vector<int>>& cands, State& s,
            Work& w) {
  for (int round = 0; round < 50; ++round) {
    bool improved = false;
    for (int i = 1; i <= p.nres; ++i) {
      const Best alt = best_alternative(p, t, cands, {}, s, w, i);
      if (alt.delta <= 1e-9 || alt.n == 0) continue;
      w.n = 0;
      for (int c = 0; c < alt.n; ++c) add_cell(w, alt.cells[c][0], alt.cells[c][1]);
      apply_change(t, s, w);
      improved = true;
    }
    if (!improved) break;
  }
  s.score = total_score(t, s.a);
}

std::vector<ResidueMargin> residue_margins(const Problem& p, const Tables& t,
                                           const std::vector<std::vector<int>>& cands,
                                           const std::vector<State>& ends, State& best, Work& w) {
  polish(p, t, cands, best, w);
  std::vector<ResidueMargin> out(static_cast<std::size_t>(p.nres) + 1);
  for (int i = 1; i <= p.nres; ++i) {
    ResidueMargin& m = out[static_cast<std::size_t>(i)];
    m.record = best.a[static_cast<std::size_t>(i)];
    for (const State& e : ends) m.agree += e.a[static_cast<std::size_t>(i)] == m.record;
    const Best alt = best_alternative(p, t, cands, ends, best, w, i);
    m.alternative = alt.record;
    m.margin = alt.record < 0 ? std::numeric_limits<double>::infinity() : std::max(0.0, -alt.delta);
  }
  return out;
}

}  // namespace xpassign::refine
