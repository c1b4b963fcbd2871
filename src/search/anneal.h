// The annealing search: single-cell moves accepted by a Metropolis test on the weighted total.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"
#include "model/run_parameters.h"
#include "model/score.h"
#include "model/tally.h"
#include "search/acceptance.h"
#include "search/draw_map.h"
#include "search/random.h"

namespace xpassign {

// How a residue of one data set is drawn: its cell, its candidate list and the map of its
// candidate draw (see draw_map.h; no threshold: the draw uses the formula).
struct ResidueDraw {
  const std::uint32_t* threshold = nullptr;  // in SearchSetup::candidate_threshold
  std::uint64_t slope = 0;
  std::uint64_t intercept = 0;
  const std::int32_t* list = nullptr;   // its candidate list in the model (entry c at c - 1)
  const std::uint8_t* lines = nullptr;  // its first candidate line (see model/score.h), if any
  std::int32_t cell = 0;                // its cell in the assignment's cells
  std::int32_t ncand = 0;               // < 1: the residue is never moved in this data set
};

// What stays fixed over all runs of a program run. It points into itself and into the model's
// candidate lists, so it moves but is never copied, and the model outlives it unchanged.
struct SearchSetup {
  ScoreIndex index;
  std::vector<char> movable;  // per data set: some residue has at least one candidate
  std::vector<char> mapped;   // per data set: every residue with candidates has a candidate map
  StepMap residue_map;
  float p_empty = 0.0f;  // the maps below are those of this p_empty
  std::uint32_t first_candidate_draw = 0;
  std::vector<std::uint32_t> candidate_threshold;      // the candidate maps, one after another
  std::vector<std::vector<ResidueDraw>> residue_draw;  // per data set: residues 0..nres

  SearchSetup() = default;
  SearchSetup(SearchSetup&&) = default;
  SearchSetup& operator=(SearchSetup&&) = default;
  SearchSetup(const SearchSetup&) = delete;
  SearchSetup& operator=(const SearchSetup&) = delete;
};

// The attempts the program run makes on each data set, at most the largest int64.
std::int64_t attempts_per_set(const Model& model, const RunParameters& params);

// Tables and maps cost no more to make than the attempts of the run described by `params` save;
// the verdict tables take at most `budget` bytes.
SearchSetup make_search_setup(const Model& model, const RunParameters& params,
                              std::int64_t budget = verdict_budget,
                              std::int64_t byte_limit = byte_table_limit,
                              std::int64_t separate_limit = separate_table_limit,
                              std::int32_t line_limit = line_candidates);

// The state of one run: the assignment, its counts and the use count of every crosspeak
// (per data set, crosspeaks 1..npeak); the model stays what the input said.
struct SearchState {
  Assignment a;
  Tally tally;
  std::vector<std::vector<std::int32_t>> use_count;
  // Per data set, crosspeaks 0..npeak: use limit minus use count, modulo 2^32 (so it is 0 exactly
  // when the count equals the limit); entry 0 (no crosspeak) is never 0.
  std::vector<std::vector<std::uint32_t>> room;
  // Per cell of the assignment: the candidate entry of its crosspeak in its residue's list (0: no
  // crosspeak; 1 for a pre-assigned residue), what candidate lines are read by.
  std::vector<std::uint8_t> entry;
  float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // weights of the current (last) step
  AcceptCache accept;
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
