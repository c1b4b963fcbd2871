// The refinement's search over assignments of records to residues: changes of a few cells scored
// by the difference of the position scores they touch, moves of single residues, swaps of records
// and whole segments, and an annealing that starts from a run's result.
#pragma once

#include <cstdint>
#include <vector>

#include "refine/likelihood.h"
#include "refine/problem.h"

namespace xpassign::refine {

// An assignment: a[r] the record of residue r (0 none; a[0] = a[nres + 1] = 0), owner[k] the
// residue of record k (0 none).
struct State {
  std::vector<int> a;
  std::vector<int> owner;
  double score = 0;
};

State make_state(const Problem& p, const Tables& t, const std::vector<int>& a);

// Residues in a segment move: short ones most often (the length is drawn log-uniform), long ones
// to carry whole stretches that the lists link well but that sit at the wrong place.
inline constexpr int kMaxSegment = 32;
inline constexpr int kMaxSlide = 12;  // the slides the margins and the polish try
inline constexpr int kMaxChange = 2 * kMaxSegment + 2;

// Scratch of the search, sized once, so that no attempt allocates.
struct Work {
  int n = 0;                         // cells of the pending change
  int res[kMaxChange] = {};          // its residues
  int rec[kMaxChange] = {};          // their new records
  int old[kMaxChange] = {};          // their records before, to put back
  std::vector<std::uint32_t> stamp;  // per residue: the change that last counted its position
  std::uint32_t tick = 0;
  int pos[2 * kMaxChange] = {};
  std::vector<int> empty;  // the residues without a record, for the margins' repairs
};

Work make_work(const Problem& p);

// Pending change: residue r takes record k. False when the change would overflow.
bool add_cell(Work& w, int r, int k);

// Whether every cell of the pending change may hold its new record (not given in advance, the
// record's label allows the residue) and the records end up once each.
bool change_allowed(const Problem& p, const State& s, const Work& w);

// Applies the pending change and returns the change of the score.
double apply_change(const Tables& t, State& s, Work& w);
void undo_change(State& s, Work& w);

// A stream of random numbers fixed by its seed (splitmix64).
struct Random {
  std::uint64_t state = 0;
};
std::uint64_t next_random(Random& r);
// The seed of stream `index` of a search seeded `seed`: mixed, so that no two streams are shifted
// copies of each other (as splitmix64 streams of seeds a step apart are).
std::uint64_t stream_seed(std::uint64_t seed, std::uint64_t index);
inline double random_real(Random& r) {
  return double(next_random(r) >> 11) * 0x1.0p-53;
}
inline int random_below(Random& r, int n) {
  return int(random_real(r) * n);
}

// Proposes a random move as the pending change of `w`: a residue given another record (swapping
// with its holder), two segments exchanged, or a segment slid by one. False when the draw gave
// nothing to change.
bool propose_move(const Problem& p, const std::vector<std::vector<int>>& cands, const State& s,
                  Work& w, Random& random);

// Per residue, the records it may hold.
std::vector<std::vector<int>> candidate_lists(const Problem& p);

struct AnnealParams {
  std::int64_t attempts = 0;
  double t_start = 1.0;
  double t_end = 0.02;
  bool keep_best = true;  // false: end where the walk ends (a sample when both temperatures are 1)
};

// Anneals from `s`; on return `s` holds the best assignment met (or the last, see keep_best).
void anneal(const Problem& p, const Tables& t, const std::vector<std::vector<int>>& cands,
            const AnnealParams& params, std::uint64_t seed, State& s, Work& w);

}  // namespace xpassign::refine
