// The annealing search: single-cell moves accepted by a Metropolis test on the weighted total.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/model.h"
#include "model/run_parameters.h"
#include "model/score.h"
#include "model/tally.h"
#include "search/random.h"

namespace xpassign {

// e to the power dE, remembered by the bit pattern of dE: within a step dE takes few values.
struct ExpCache {
  static constexpr std::size_t size = 1024;
  // Every slot starts as dE = +0 with e^0 = 1, which is already right.
  std::array<std::uint32_t, size> key{};
  std::array<double, size> value;
  ExpCache() { value.fill(1.0); }
};

// What stays fixed over all runs of a program run.
struct SearchSetup {
  ScoreIndex index;
  std::vector<char> movable;  // per data set: some residue has at least one candidate
};

SearchSetup make_search_setup(const Model& model);

// The state of one run: the assignment, its counts and the use count of every crosspeak
// (per data set, crosspeaks 1..npeak); the model stays what the input said.
struct SearchState {
  Assignment a;
  Tally tally;
  std::vector<std::vector<std::int32_t>> use_count;
  float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // weights of the current (last) step
  ExpCache exp_cache;
};

// Empties the assignment and the use counts, then places the pre-assigned residues.
void start_run(const Model& model, const SearchSetup& setup, SearchState& state);

// Step k (1-based): sets the step's weights and makes its attempts; returns faccept.
float run_step(const Model& model, const SearchSetup& setup, SearchState& state,
               RandomStream& stream, const RunParameters& params, std::int32_t k);

// The same step scored with the plain scorer that walks every connection row: the reference
// that the fast scorer is measured and checked against.
float run_step_plain(const Model& model, const SearchSetup& setup, SearchState& state,
                     RandomStream& stream, const RunParameters& params, std::int32_t k);

// Whether data set s offers a permitted move: some residue with candidates holds a crosspeak, or
// has a candidate that the proposal draw can reach and whose use count differs from its limit.
bool permitted_move_exists(const Model& model, const SearchState& state, std::int32_t s,
                           float p_empty);

}  // namespace xpassign
