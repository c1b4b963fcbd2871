// The assignment problem with the rule "each record at most once" lifted and paid for instead:
// every record carries a price, the best assignment at those prices is one pass along the
// sequence (records x records per position), and the prices of records used more than once rise
// until the pass uses each about once. Its paths, repaired, are starts for the search; its value
// at any prices bounds every assignment's score from above; its max-marginals bound each
// residue's best alternative.
#pragma once

#include <cstddef>
#include <vector>

#include "refine/likelihood.h"
#include "refine/problem.h"
#include "refine/search.h"

namespace xpassign::refine {

// The states of every position and the scratch of the passes, sized once.
struct Lattice {
  int nres = 0;
  std::vector<std::size_t> first;  // position i's states: rec[first[i] .. first[i + 1])
  std::vector<int> rec;            // the record of each state (0: none)
  std::vector<double> fwd, bwd;    // best score of positions before (after) the state, with it
  std::vector<int> back;           // the best predecessor state of each state
  std::vector<int> path;           // the pass's record at each position (0 and nres + 1 unused)
  std::vector<int> count;          // uses of each record in the path
};

// Every record each position may hold: none, or a candidate not given in advance elsewhere; a
// residue given its record in advance holds only that.
Lattice make_lattice(const Problem& p, const std::vector<std::vector<int>>& cands);

// The best path at `price` (a record's price paid at every use; a record never follows itself);
// fills lat.path and lat.count and returns the path's score minus the prices paid.
double best_path(const Tables& t, const std::vector<double>& price, Lattice& lat);

// A path made an assignment: a record used more than once keeps the use that loses most when
// emptied, the others are emptied; then each empty residue takes the unused record that gains
// most there. Into `a` (the assignment) and `used` (per record), reused from call to call.
void repair(const Problem& p, const Tables& t, const Lattice& lat, std::vector<int>& a,
            std::vector<char>& used);

struct Relaxation {
  double bound = 0;                      // no assignment scores more
  std::vector<std::vector<int>> starts;  // repaired paths, best score first, each distinct
  std::vector<double> start_scores;
  std::vector<double> price;  // the prices of the lowest bound
  int passes = 0;
};

inline constexpr int kRelaxPasses = 400;  // at most; the steps stop early once they stall
inline constexpr int kRelaxStarts = 4;
inline constexpr double kRelaxWork = 2.5e9;  // steps of all passes together, at most

// Lowers the bound by subgradient steps on the prices (sized by the gap to the best repaired
// path, halved when the bound stalls); keeps the best repaired paths as starts.
Relaxation relax(const Problem& p, const Tables& t, const std::vector<std::vector<int>>& cands,
                 int passes = kRelaxPasses, int nstarts = kRelaxStarts);

// A large move: a few windows of the sequence cleared and filled again with the best the
// relaxation finds from their own records and the unplaced ones, everything else held; taken
// when it gains. Where stretches of records sit in each other's places (lists without CB), no
// chain of single moves and swaps leads back without passing through much worse assignments.
struct WindowWork {
  Lattice lat;
  std::vector<double> price;
  std::vector<int> a, best;
  std::vector<char> used, in_set, in_window;
};
WindowWork make_window_work(const Problem& p, const std::vector<std::vector<int>>& cands);

inline constexpr int kWindowPasses = 15;
inline constexpr int kWindowMovesPerResidue = 4;

// `moves` window moves on s, windows drawn from `random`.
void window_moves(const Problem& p, const Tables& t, const std::vector<std::vector<int>>& cands,
                  int moves, Random& random, State& s, WindowWork& w);

}  // namespace xpassign::refine
