/*
 * Searches assignments of records to residues by simulated annealing. A proposal is written into
 * the shared `Work` as a list of cells, change_allowed vets it against the current `State`, and
 * apply_change writes it and returns the score difference. A rejected proposal is put back by
 * undo_change, which relies on the cells and old records still held in `Work`, so no new proposal
 * may come between the two. Residues and records count from 1, with 0 for none, and `a` and
 * `owner` are kept as inverses of each other.
 */
#include "refine/search.h"

#include <cmath>

namespace xpassign::refine {

namespace {

bool allowed_at(const Problem& p, int k, int r) {
  // Leaving a residue empty is always allowed; otherwise the table holds one row of nres flags per
  // record.
  return k == 0 || p.allowed[static_cast<std::size_t>(k - 1) * p.nres + (r - 1)] != 0;
}

// The position scores the pending change touches: residue r's and its predecessor's.
double touched_score(const Tables& t, const State& s, const Work& w, int npos) {
  double sum = 0;
  for (int i = 0; i < npos; ++i) {
    const int r = w.pos[i];
    sum += position_score(t, s.a[static_cast<std::size_t>(r)], s.a[static_cast<std::size_t>(r) + 1],
                          r);
  }
  return sum;
}

int collect_positions(Work& w, int nres) {
  // A new tick invalidates all old stamps without clearing them. Neighbouring cells share
  // positions: cells 5 and 6 give 4, 5 and 6, each once, so no score is counted twice.
  ++w.tick;
  int npos = 0;
  for (int c = 0; c < w.n; ++c)
    for (int r = w.res[c] - 1; r <= w.res[c]; ++r)
      if (r >= 1 && r <= nres && w.stamp[static_cast<std::size_t>(r)] != w.tick) {
        w.stamp[static_cast<std::size_t>(r)] = w.tick;
        w.pos[npos++] = r;
      }
  return npos;
}

// From `shortest` to kMaxSegment residues, each length band of a factor two as likely as another.
int segment_length(Random& random, int shortest) {
  const double span = std::log(double(kMaxSegment) / shortest);
  // With shortest = 1, a draw of 0.5 gives exp(0.5 * ln 32) = 5.66, rounded to 6.
  return std::min(kMaxSegment, int(shortest * std::exp(random_real(random) * span) + 0.5));
}

// Two segments of one length exchanged.
bool segment_swap(const Problem& p, const State& s, Work& w, Random& random) {
  const int len = segment_length(random, 1);
  if (2 * len > p.nres) return false;
  const int i = 1 + random_below(random, p.nres - len + 1);
  const int j = 1 + random_below(random, p.nres - len + 1);
  // Overlapping segments would give one residue two new records. For length 3, starts 4 and 6 are
  // refused, 4 and 7 pass.
  if (i + len > j && j + len > i) return false;
  // At most 2 * 32 = 64 cells, below kMaxChange, so the results of add_cell can be ignored.
  for (int m = 0; m < len; ++m) {
    add_cell(w, i + m, s.a[static_cast<std::size_t>(j + m)]);
    add_cell(w, j + m, s.a[static_cast<std::size_t>(i + m)]);
  }
  return true;
}

bool segment_slide(const Problem& p, const State& s, Work& w, Random& random) {
  const int len = segment_length(random, 2);
  if (len > p.nres) return false;
  const int i = 1 + random_below(random, p.nres - len + 1);
  const bool right = random_below(random, 2) == 0;
  for (int m = 0; m < len; ++m) {
    // A rotation, so no record is lost: for i = 5 and length 3, sliding right gives 5 the record
    // of 7, 6 that of 5, and 7 that of 6.
    const int from = right ? (m == 0 ? i + len - 1 : i + m - 1) : (m == len - 1 ? i : i + m + 1);
    add_cell(w, i + m, s.a[static_cast<std::size_t>(from)]);
  }
  return true;
}

bool single_move(const Problem& p, const std::vector<std::vector<int>>& cands, const State& s,
                 Work& w, Random& random) {
  const int i = 1 + random_below(random, p.nres);
  const std::vector<int>& list = cands[static_cast<std::size_t>(i)];
  const int n = static_cast<int>(list.size());
  // One outcome beyond the list stands for emptying the residue.
  const int pick = random_below(random, n + 1);
  const int k = pick == n ? 0 : list[static_cast<std::size_t>(pick)];
  const int held = s.a[static_cast<std::size_t>(i)];
  if (k == held) return false;
  add_cell(w, i, k);
  const int j = k == 0 ? 0 : s.owner[static_cast<std::size_t>(k)];
  // The holder of k gets the displaced record if its label allows, else is left empty; either way
  // k leaves it, as change_allowed demands.
  if (j != 0) add_cell(w, j, allowed_at(p, held, j) ? held : 0);
  return true;
}

}  // namespace

State make_state(const Problem& p, const Tables& t, const std::vector<int>& a) {
  State s;
  s.a = a;
  s.owner.assign(static_cast<std::size_t>(p.nrec) + 1, 0);
  for (int r = 1; r <= p.nres; ++r)
    if (const int k = s.a[static_cast<std::size_t>(r)]; k != 0)
      s.owner[static_cast<std::size_t>(k)] = r;
  s.score = total_score(t, s.a);
  return s;
}

Work make_work(const Problem& p) {
  Work w;
  // Zero stamps match no change, since the tick is raised before its first use.
  w.stamp.assign(static_cast<std::size_t>(p.nres) + 2, 0);
  w.empty.reserve(static_cast<std::size_t>(p.nres));
  return w;
}

bool add_cell(Work& w, int r, int k) {
  if (w.n == kMaxChange) return false;
  w.res[w.n] = r;
  w.rec[w.n] = k;
  ++w.n;
  return true;
}

bool change_allowed(const Problem& p, const State& s, const Work& w) {
  for (int c = 0; c < w.n; ++c) {
    const int r = w.res[c], k = w.rec[c];
    if (p.fixed[static_cast<std::size_t>(r - 1)] != 0 || !allowed_at(p, k, r)) return false;
    // A record moved in must leave its residue in the same change.
    const int from = k == 0 ? 0 : s.owner[static_cast<std::size_t>(k)];
    if (from == 0 || from == r) continue;
    bool leaves = false;
    for (int d = 0; d < w.n; ++d) leaves = leaves || (w.res[d] == from && w.rec[d] != k);
    if (!leaves) return false;
  }
  return true;
}

double apply_change(const Tables& t, State& s, Work& w) {
  const int nres = static_cast<int>(s.a.size()) - 2;
  const int npos = collect_positions(w, nres);
  const double before = touched_score(t, s, w, npos);
  // All old owners are cleared before any new one is set. In a single pass, swapping two records
  // would set the owner of the second and then clear it again at the second cell.
  for (int c = 0; c < w.n; ++c) {
    w.old[c] = s.a[static_cast<std::size_t>(w.res[c])];
    if (w.old[c] != 0) s.owner[static_cast<std::size_t>(w.old[c])] = 0;
  }
  for (int c = 0; c < w.n; ++c) {
    s.a[static_cast<std::size_t>(w.res[c])] = w.rec[c];
    if (w.rec[c] != 0) s.owner[static_cast<std::size_t>(w.rec[c])] = w.res[c];
  }
  const double delta = touched_score(t, s, w, npos) - before;
  s.score += delta;
  return delta;
}

// Restores `a` and `owner` only; the caller must take the delta back off the score.
void undo_change(State& s, Work& w) {
  for (int c = 0; c < w.n; ++c)
    if (w.rec[c] != 0) s.owner[static_cast<std::size_t>(w.rec[c])] = 0;
  for (int c = 0; c < w.n; ++c) {
    s.a[static_cast<std::size_t>(w.res[c])] = w.old[c];
    if (w.old[c] != 0) s.owner[static_cast<std::size_t>(w.old[c])] = w.res[c];
  }
}

std::uint64_t next_random(Random& r) {
  std::uint64_t z = (r.state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t stream_seed(std::uint64_t seed, std::uint64_t index) {
  Random mix{seed ^ (index * 0xd1b54a32d192ed03ULL)};
  next_random(mix);
  return next_random(mix);
}

bool propose_move(const Problem& p, const std::vector<std::vector<int>>& cands, const State& s,
                  Work& w, Random& random) {
  w.n = 0;
  const double u = random_real(random);
  if (u < 0.5) return single_move(p, cands, s, w, random);
  if (u < 0.75) return segment_swap(p, s, w, random);
  return segment_slide(p, s, w, random);
}

// Entry 0 stays empty so that residues index directly; record 0 is not listed, as single_move adds
// that choice itself.
std::vector<std::vector<int>> candidate_lists(const Problem& p) {
  std::vector<std::vector<int>> lists(static_cast<std::size_t>(p.nres) + 1);
  for (int r = 1; r <= p.nres; ++r)
    for (int k = 1; k <= p.nrec; ++k)
      if (allowed_at(p, k, r)) lists[static_cast<std::size_t>(r)].push_back(k);
  return lists;
}

void anneal(const Problem& p, const Tables& t, const std::vector<std::vector<int>>& cands,
            const AnnealParams& params, std::uint64_t seed, State& s, Work& w) {
  Random random{seed};
  std::vector<int> best = s.a;
  double best_score = s.score;
  // Cooling is geometric: from 1.0 to 0.02, the temperature halfway is exp(-3.912 / 2), about
  // 0.14. Both temperatures must be positive.
  const double ratio = std::log(params.t_end / params.t_start);
  for (std::int64_t n = 0; n < params.attempts; ++n) {
    // Refused proposals still use up an attempt, so the cooling schedule keeps advancing.
    if (!propose_move(p, cands, s, w, random) || !change_allowed(p, s, w)) continue;
    const double temperature =
        params.t_start * std::exp(ratio * double(n) / double(params.attempts));
    const double delta = apply_change(t, s, w);
    if (delta < 0 && random_real(random) >= std::exp(delta / temperature)) {
      undo_change(s, w);
      s.score -= delta;
      continue;
    }
    // The margin keeps rounding noise in the running score from passing as an improvement.
    if (params.keep_best && s.score > best_score + 1e-9) {
      best = s.a;  // same size: no allocation
      best_score = s.score;
    }
  }
  if (params.keep_best) s.a = best;
  // `a` may just have been replaced by the best one, so the owners are rebuilt from it; the full
  // rescoring also drops the rounding error gathered from the deltas.
  for (int& o : s.owner) o = 0;
  for (int r = 1; r <= p.nres; ++r)
    if (const int k = s.a[static_cast<std::size_t>(r)]; k != 0)
      s.owner[static_cast<std::size_t>(k)] = r;
  s.score = total_score(t, s.a);
}

}  // namespace xpassign::refine
