#include "search/anneal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace xpassign {

namespace {

// After a few draws that found no permitted move (about what it takes to see every residue),
// the attempt checks that one exists; each check that finds one doubles the draws before the
// next, up to this many, so checks never cost much more than the draws they follow.
constexpr std::int32_t max_fruitless_limit = 1 << 16;

std::int32_t first_fruitless_limit(std::int32_t nres) {
  return std::min<std::int32_t>(2 * std::max(nres, 0) + 64, max_fruitless_limit);
}

std::int32_t next_fruitless_limit(std::int32_t limit) {
  return std::min(2 * limit, max_fruitless_limit);
}

std::uint32_t next_draw(std::uint32_t& rng) {
  rng = rng * 69069u + 1u;
  return rng >> 8;
}

// Whether some entry of residue r's list that a proposal draw can reach is a crosspeak still
// below its use limit. The draw never reaches the last entries of a long list; up to 2^22 entries
// it reaches every entry up to the one the largest draw picks, beyond that the draws are counted.
bool drawable_candidate_free(const SpectrumRecord& sp, const std::vector<std::int32_t>& use_count,
                             std::int32_t r, std::int32_t ncand, float p_empty) {
  const auto free = [&](std::int32_t c) {
    const std::int32_t p = cand(sp, r, c);
    return use_count[static_cast<std::size_t>(p - 1)] !=
           sp.use_limit[static_cast<std::size_t>(p - 1)];
  };
  if (ncand <= (1 << 22)) {
    const std::int32_t last = candidate_entry(draw_real(draw_count - 1), p_empty, ncand);
    for (std::int32_t c = 1; c <= last; ++c) {
      if (free(c)) return true;
    }
    return false;
  }
  std::int32_t previous = 0;
  for (std::uint32_t m = draw_count - 1; m > 0; --m) {
    const float y = draw_real(m);
    if (y < p_empty) break;
    const std::int32_t c = candidate_entry(y, p_empty, ncand);
    if (c != previous && free(c)) return true;
    previous = c;
  }
  return false;
}

std::int64_t saturating_product(std::int64_t x, std::int64_t y) {
  if (x <= 0 || y <= 0) return 0;
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  return x > max / y ? max : x * y;
}

// The candidate maps of the list lengths in use, shortest first, while making them costs at most
// one formula evaluation per attempt of the run. A map is counted as 24 evaluations an entry, what
// bisection took; from the formula's inverse it takes a few, but the count is kept so that the
// same lists are mapped as before.
void make_candidate_maps(const Model& model, SearchSetup& setup, std::int64_t attempts) {
  std::map<std::int32_t, StepMap> maps;  // list length -> its map
  for (const SpectrumRecord& sp : model.spectrum) {
    for (std::int32_t n : sp.ncand) {
      if (n >= 1) maps.emplace(n, StepMap{});
    }
  }
  constexpr std::int64_t max_entries = std::int64_t{1} << 20;
  std::int64_t cost = 0;
  std::int64_t entries = 0;
  for (auto& [n, map] : maps) {
    cost += 24 * (static_cast<std::int64_t>(n) + 1);
    entries += static_cast<std::int64_t>(n) + 1;
    if (cost > attempts || entries > max_entries) break;
    map = make_candidate_map(n, setup.p_empty);
  }
  std::map<std::int32_t, std::size_t> start;
  for (const auto& [n, map] : maps) {
    if (!map.exact) continue;
    start[n] = setup.candidate_threshold.size();
    setup.candidate_threshold.insert(setup.candidate_threshold.end(), map.threshold.begin(),
                                     map.threshold.end());
  }
  for (std::vector<ResidueDraw>& draws : setup.residue_draw) {
    for (ResidueDraw& d : draws) {
      const auto at = start.find(d.ncand);
      if (at == start.end()) continue;
      const StepMap& map = maps[d.ncand];
      d.threshold = setup.candidate_threshold.data() + at->second;
      d.slope = map.slope;
      d.intercept = map.intercept;
    }
  }
}

}  // namespace

std::int64_t attempts_per_set(const Model& model, const RunParameters& params) {
  const std::int64_t sweeps = model.nspec > 0 ? params.nattempt / model.nspec : 0;
  return saturating_product(saturating_product(params.nrun, params.nstep), sweeps);
}

SearchSetup make_search_setup(const Model& model, const RunParameters& params, std::int64_t budget,
                              std::int64_t byte_limit, std::int64_t separate_limit,
                              std::int32_t line_limit) {
  SearchSetup setup;
  const std::int64_t attempts = attempts_per_set(model, params);
  setup.index = make_score_index(model, attempts, budget, byte_limit, separate_limit, line_limit);
  setup.residue_map = make_residue_map(model.nres);
  setup.p_empty = params.p_empty;
  setup.first_candidate_draw = first_draw_not_below(params.p_empty);
  for (const SpectrumRecord& sp : model.spectrum) {
    bool any = false;
    std::vector<ResidueDraw> draws(static_cast<std::size_t>(model.nres) + 1);
    const std::int64_t s = static_cast<std::int64_t>(setup.residue_draw.size()) + 1;
    for (std::int32_t r = 1; r <= model.nres; ++r) {
      ResidueDraw& d = draws[static_cast<std::size_t>(r)];
      d.ncand = sp.ncand[static_cast<std::size_t>(r - 1)];
      d.list = sp.cand.data() + sp.cand_start[static_cast<std::size_t>(r - 1)];
      d.cell = static_cast<std::int32_t>(r * static_cast<std::int64_t>(model.nspec) + (s - 1));
      d.lines = residue_lines(setup.index, static_cast<std::int32_t>(s), r);
      any = any || d.ncand >= 1;
    }
    setup.movable.push_back(any ? 1 : 0);
    setup.residue_draw.push_back(std::move(draws));
  }
  make_candidate_maps(model, setup,
                      saturating_product(attempts, std::max<std::int64_t>(model.nspec, 0)));
  for (const std::vector<ResidueDraw>& draws : setup.residue_draw) {
    setup.mapped.push_back(std::all_of(draws.begin(), draws.end(), [](const ResidueDraw& d) {
      return d.ncand < 1 || d.threshold != nullptr;
    }));
  }
  return setup;
}

bool permitted_move_exists(const Model& model, const SearchState& state, std::int32_t s,
                           float p_empty) {
  const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
  const std::vector<std::int32_t>& use_count = state.use_count[static_cast<std::size_t>(s - 1)];
  for (std::int32_t r = 1; r <= model.nres; ++r) {
    const std::int32_t ncand = sp.ncand[static_cast<std::size_t>(r - 1)];
    if (ncand < 1) continue;
    if (assign(state.a, r, s) != 0) return true;  // it can always be emptied
    if (drawable_candidate_free(sp, use_count, r, ncand, p_empty)) return true;
  }
  return false;
}

void start_run(const Model& model, const SearchSetup& setup, SearchState& state) {
  state.a = make_assignment(model);
  state.entry.assign(state.a.cells.size(), 0);
  state.tally = Tally{};
  state.use_count.resize(model.spectrum.size());
  state.room.resize(model.spectrum.size());
  for (std::size_t k = 0; k < model.spectrum.size(); ++k) {
    const std::vector<std::int32_t>& limit = model.spectrum[k].use_limit;
    state.use_count[k].assign(limit.size(), 0);
    state.room[k].assign(limit.size() + 1, 1);
    std::copy(limit.begin(), limit.end(), state.room[k].begin() + 1);
  }
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
    std::vector<std::int32_t>& use_count = state.use_count[static_cast<std::size_t>(s - 1)];
    for (std::int32_t r = 1; r <= model.nres; ++r) {
      if (sp.ncand[static_cast<std::size_t>(r - 1)] != -1) continue;
      const std::int32_t p = cand(sp, r, 1);
      assign(state.a, r, s) = p;
      state.entry[static_cast<std::size_t>(assign_position(state.a, r, s))] = 1;
      ++use_count[static_cast<std::size_t>(p - 1)];
      --state.room[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(p)];
      ++state.tally.used;
      const Tally before = score_cell_fast(setup.index, state.a, r, s, 0);
      const Tally after = score_cell_fast(setup.index, state.a, r, s, p);
      state.tally += after - before;
    }
  }
}

namespace {

void set_step_weights(SearchState& state, const RunParameters& params, std::int32_t k) {
  const float wi[4] = {params.w1i, params.w2i, params.w3i, params.w4i};
  const float dw[4] = {params.dw1, params.dw2, params.dw3, params.dw4};
  for (int j = 0; j < 4; ++j) {
    state.w[j] = static_cast<float>(static_cast<double>(k - 1) * static_cast<double>(dw[j]) +
                                    static_cast<double>(wi[j]));
  }
}

float accept_fraction(std::int32_t naccept, const RunParameters& params) {
  if (params.nattempt <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(naccept) * 1.0 /
                            static_cast<double>(params.nattempt));
}

std::int32_t sweep_count(const Model& model, const RunParameters& params) {
  return model.nspec > 0 ? params.nattempt / model.nspec : 0;
}

// One attempt on data set s in the words of its rules: every draw by its formula, both cells
// scored by walking every connection row, e^dE computed. The reference for the fast step.
bool plain_attempt(const Model& model, const SearchSetup& setup, SearchState& state,
                   RandomStream& stream, std::int32_t s, float p_empty) {
  if (!setup.movable[static_cast<std::size_t>(s - 1)]) return false;
  const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
  std::vector<std::int32_t>& use_count = state.use_count[static_cast<std::size_t>(s - 1)];
  const std::uint32_t saved_state = stream.rng_state;
  std::int32_t fruitless = 0;
  std::int32_t limit = first_fruitless_limit(model.nres);
  std::int32_t r = 0;
  std::int32_t p_old = 0;
  std::int32_t p_new = 0;
  std::int32_t c_new = 0;
  for (;;) {
    if (fruitless == limit) {
      if (!permitted_move_exists(model, state, s, p_empty)) {
        stream.rng_state = saved_state;  // a skipped attempt draws nothing
        return false;
      }
      fruitless = 0;
      limit = next_fruitless_limit(limit);
    }
    r = residue_of_draw(random_real(stream), model.nres);
    const std::int32_t ncand = sp.ncand[static_cast<std::size_t>(r - 1)];
    if (ncand < 1) {
      ++fruitless;
      continue;
    }
    p_old = assign(state.a, r, s);
    do {
      float y = random_real(stream);
      c_new = y < p_empty ? 0 : candidate_entry(y, p_empty, ncand);
      p_new = c_new == 0 ? 0 : cand(sp, r, c_new);
    } while (p_new == p_old);
    if (p_new != 0 && use_count[static_cast<std::size_t>(p_new - 1)] ==
                          sp.use_limit[static_cast<std::size_t>(p_new - 1)]) {
      ++fruitless;
      continue;
    }
    break;
  }
  Tally move = score_cell(model, state.a, r, s, p_new) - score_cell(model, state.a, r, s, p_old);
  move.used = (p_new != 0 ? 1 : 0) - (p_old != 0 ? 1 : 0);
  const float de = weighted_total(move, state.w);
  if (!accepted(de, random_real(stream))) return false;
  state.tally += move;
  assign(state.a, r, s) = p_new;
  state.entry[static_cast<std::size_t>(assign_position(state.a, r, s))] =
      static_cast<std::uint8_t>(c_new);
  if (p_new != 0) ++use_count[static_cast<std::size_t>(p_new - 1)];
  if (p_old != 0) --use_count[static_cast<std::size_t>(p_old - 1)];
  --state.room[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(p_new)];
  ++state.room[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(p_old)];
  state.room[static_cast<std::size_t>(s - 1)][0] = 1;
  return true;
}

// What an attempt needs of its data set, gathered once a step, with the map of the residue draw.
struct HotSet {
  const std::uint32_t* residue_threshold;
  std::uint64_t residue_slope;
  std::uint64_t residue_intercept;
  std::int32_t* cells;
  std::uint32_t first_candidate;  // the first proposal draw that is not "empty"
  const ResidueDraw* draws;
  std::uint32_t* room;
  const std::uint8_t* table;  // the verdict tables
  std::uint32_t width;
  const TablePartner* first_table;
  const TablePartner* last_table;
  const TablePartner* last_column;
  std::uint8_t* entry;             // the cells' candidate entries
  const std::int32_t* first_line;  // the partner cells read through candidate lines
  const std::int32_t* last_line;
  std::int32_t s;
  std::int32_t fruitless_limit;  // draws before the first check that a permitted move exists
  bool packed;                   // its partners fit the packed sums
  bool tables_only;              // packed, and no partner's rows are evaluated
  bool mapped;                   // every residue with candidates has a candidate map
  bool lines;                    // its partners are read through candidate lines
  bool keeps_entries;            // candidate lines read its cells' entries
};

std::vector<HotSet> hot_sets(const Model& model, const SearchSetup& setup, SearchState& state) {
  std::vector<HotSet> hot;
  const ScoreIndex& index = setup.index;
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    const std::size_t k = static_cast<std::size_t>(s - 1);
    if (!setup.movable[k]) continue;
    const SetScore& set = index.sets[k];
    const LineSet& lines = index.line_sets[k];
    hot.push_back({setup.residue_map.threshold.data(),
                   setup.residue_map.slope,
                   setup.residue_map.intercept,
                   state.a.cells.data(),
                   setup.first_candidate_draw,
                   setup.residue_draw[k].data(),
                   state.room[k].data(),
                   index.verdict.data(),
                   index.width,
                   index.tables.data() + set.first_table,
                   index.tables.data() + set.last_table,
                   index.tables.data() + set.last_column,
                   state.entry.data(),
                   index.line_cells.data() + lines.first_cell,
                   index.line_cells.data() + lines.last_cell,
                   s,
                   first_fruitless_limit(model.nres),
                   packed_scoring(index, s),
                   packed_scoring(index, s) && set.first_row == set.last_row,
                   setup.mapped[k] != 0,
                   lines.on,
                   index.entries_read[k] != 0});
  }
  return hot;
}

// A move drawn for one attempt: the residue's draw record, its cell, the crosspeaks.
struct Drawn {
  const ResidueDraw* d;
  std::int32_t* cell;
  std::int32_t p_old;
  std::int32_t p_new;
};

// Draws residues and proposals until a permitted move turns up, at most draw_chunk times; false
// when none did. With `mapped` every residue of the data set has a candidate map. (A fixed count
// keeps the loop's registers free; when the check comes does not change what is drawn.)
constexpr std::int32_t draw_chunk = 64;

template <bool mapped>
inline bool draw_some(const HotSet& h, float p_empty, std::uint32_t& rng, Drawn& move) {
  // The residue map starts at draw 0, so its line's intercept is 2^39.
  constexpr std::uint64_t residue_intercept = std::uint64_t{1} << (step_map_shift - 1);
  const std::uint32_t first_candidate = h.first_candidate;
  // Held here: read through h it took two loads a residue draw (the caller spills h to memory).
  std::int32_t* const cells = h.cells;
  for (std::int32_t fruitless = 0; fruitless < draw_chunk; ++fruitless) {
    std::uint32_t m = next_draw(rng);
    const ResidueDraw* d =
        h.draws + step_value_plus_one(h.residue_threshold, h.residue_slope, residue_intercept, m);
    if (d->ncand < 1) continue;
    const std::int32_t p_old = cells[d->cell];
    std::int32_t p_new;
    do {
      m = next_draw(rng);
      if (m < first_candidate) {
        p_new = 0;
      } else if (mapped || d->threshold != nullptr) {
        p_new = d->list[step_value_plus_one(d->threshold, d->slope, d->intercept, m) - 1];
      } else {
        p_new = d->list[candidate_entry(draw_real(m), p_empty, d->ncand) - 1];
      }
    } while (p_new == p_old);
    if (h.room[p_new] != 0) {
      move = {d, cells + d->cell, p_old, p_new};
      return true;
    }
  }
  return false;
}

[[gnu::noinline, gnu::cold]] bool draw_some_unmapped(const HotSet& h, float p_empty,
                                                     std::uint32_t& rng, Drawn& move) {
  return draw_some<false>(h, p_empty, rng, move);
}

// After a first fruitless chunk of draws: draws on, checking after every `limit` fruitless draws
// that a permitted move exists; false when none does (the stream then as it was at `saved`).
[[gnu::noinline, gnu::cold]] bool draw_more(const Model& model, const SearchState& state,
                                            const HotSet& h, float p_empty, std::uint32_t& rng,
                                            Drawn& move, std::uint32_t saved) {
  std::int32_t fruitless = draw_chunk;
  std::int32_t limit = h.fruitless_limit;
  for (;;) {
    if (fruitless >= limit) {
      if (!permitted_move_exists(model, state, h.s, p_empty)) {
        rng = saved;
        return false;
      }
      fruitless = 0;
      limit = next_fruitless_limit(limit);
    }
    if (h.mapped ? draw_some<true>(h, p_empty, rng, move)
                 : draw_some_unmapped(h, p_empty, rng, move)) {
      return true;
    }
    fruitless += draw_chunk;
  }
}

// The draws of an attempt past the mapped first chunk: the first chunk of a data set without
// maps, then the draws with checks.
[[gnu::noinline, gnu::cold]] bool draw_cold(const Model& model, const SearchState& state,
                                            const HotSet& h, float p_empty, std::uint32_t& rng,
                                            Drawn& move, std::uint32_t saved) {
  if (!h.mapped && draw_some<false>(h, p_empty, rng, move)) return true;
  return draw_more(model, state, h, p_empty, rng, move, saved);
}

// Draws until a permitted move turns up; false when none exists (the stream is then left as it
// was). After a few fruitless draws it checks that one exists, as the plain attempt does. The
// cold draws get copies of the stream and the move: were their addresses to escape, both would
// live in memory, stored and loaded on every attempt.
inline bool draw_move(const Model& model, const SearchState& state, const HotSet& h, float p_empty,
                      std::uint32_t& rng, Drawn& move) {
  const std::uint32_t saved = rng;
  if (h.mapped && draw_some<true>(h, p_empty, rng, move)) [[likely]]
    return true;
  std::uint32_t cold_rng = rng;
  Drawn cold_move{};
  const bool found = draw_cold(model, state, h, p_empty, cold_rng, cold_move, saved);
  rng = cold_rng;
  move = cold_move;
  return found;
}

// The candidate entry of a drawn move's new crosspeak (0: none): its first entry in the list,
// which has the same verdicts as any other entry of the same crosspeak. Only data sets of short
// lists keep entries.
inline std::uint32_t drawn_entry(const Drawn& move) {
  if (move.p_new == 0) return 0;
  std::uint32_t c = 0;
  while (move.d->list[c] != move.p_new) ++c;
  return c + 1;
}

// The packed change of the move's table partners, with the change of its use in the top field.
template <bool half_bytes, bool columns>
inline std::uint64_t table_sums(const HotSet& h, const std::int32_t* cell, std::int32_t p_old,
                                std::int32_t p_new) {
  const std::uint64_t used = (static_cast<std::uint64_t>(p_new != 0) - (p_old != 0))
                             << packed_used_shift;
  // Without shared tables no data set has column partners, and the loop over them is left out.
  return add_table_verdicts<half_bytes>(used, h.table, h.width, h.first_table, h.last_table,
                                        h.last_table, columns ? h.last_column : h.last_table, cell,
                                        p_old, p_new);
}

// The change and bound of a move of a data set with evaluated rows, or with more partner cells
// than the packed sums hold. Scalars, not the move, so that the move stays in registers.
template <bool half_bytes, bool columns>
[[gnu::noinline, gnu::cold]] const AcceptCache::Slot& other_move(
    const ScoreIndex& index, const SearchState& state, const HotSet& h, AcceptCache& cache,
    const ResidueDraw* d, const std::int32_t* cell, std::int32_t p_old, std::int32_t p_new,
    const float w[4], AcceptCache::Slot& wide) {
  if (h.packed) {
    const std::uint64_t change = add_row_verdicts(
        table_sums<half_bytes, columns>(h, cell, p_old, p_new), index, h.s, cell, p_old, p_new);
    return accept_lookup(cache, cache.slot.data(), change, w);
  }
  const std::int32_t r = static_cast<std::int32_t>(d - h.draws);
  wide.move = score_move(index, state.a, r, h.s, p_old, p_new);
  wide.move.used = (p_new != 0 ? 1 : 0) - (p_old != 0 ? 1 : 0);
  wide.bound = acceptance_bound(weighted_total(wide.move, w));
  return wide;
}

// Which data sets are read through candidate lines: none, all of those that move, or some.
enum class Lines { none, all, some };

// The step's attempts with every draw, the scoring and the acceptance test in integers: the
// draws through their maps, the verdicts from the lines or the tables, e^dE once per change of
// the counts.
// Each kind a function of its own: inlined in run_step, one of them was laid out as cold code.
template <bool half_bytes, bool columns, Lines lines>
[[gnu::noinline]] std::int32_t fast_attempts(const Model& model, const SearchSetup& setup,
                                             SearchState& state, RandomStream& stream,
                                             float p_empty, std::int32_t sweeps) {
  const ScoreIndex& index = setup.index;
  const std::vector<HotSet> hot = hot_sets(model, setup, state);
  AcceptCache& cache = state.accept;
  start_step(cache);
  const AcceptCache::Slot* const slots = cache.slot.data();
  const float w[4] = {state.w[0], state.w[1], state.w[2], state.w[3]};
  std::uint32_t rng = stream.rng_state;
  std::int32_t naccept = 0;
  AcceptCache::Slot wide;
  for (std::int32_t sweep = 1; sweep <= sweeps; ++sweep) {
    for (const HotSet& h : hot) {
      Drawn move;
      if (!draw_move(model, state, h, p_empty, rng, move)) continue;
      const AcceptCache::Slot* slot;
      if (lines == Lines::all || (lines == Lines::some && h.lines)) {
        const std::uint8_t* const entry = h.entry + move.d->cell;
        const std::uint64_t used = (static_cast<std::uint64_t>(move.p_new != 0) - (move.p_old != 0))
                                   << packed_used_shift;
        const std::uint64_t change = add_line_verdicts(
            used, move.d->lines, h.first_line, h.last_line, entry, *entry, drawn_entry(move));
        slot = &accept_lookup(cache, slots, change, w);
      } else if (h.tables_only) [[likely]] {
        const std::uint64_t change =
            table_sums<half_bytes, columns>(h, move.cell, move.p_old, move.p_new);
        slot = &accept_lookup(cache, slots, change, w);
      } else {
        slot = &other_move<half_bytes, columns>(index, state, h, cache, move.d, move.cell,
                                                move.p_old, move.p_new, w, wide);
      }
      if (next_draw(rng) >= slot->bound) continue;

      ++naccept;
      state.tally += slot->move;
      *move.cell = move.p_new;
      if (lines == Lines::all || (lines == Lines::some && h.keeps_entries)) {
        h.entry[move.d->cell] = static_cast<std::uint8_t>(drawn_entry(move));
      }
      --h.room[move.p_new];
      ++h.room[move.p_old];
      h.room[0] = 1;
      std::int32_t* use_count = state.use_count[static_cast<std::size_t>(h.s - 1)].data();
      if (move.p_new != 0) ++use_count[move.p_new - 1];
      if (move.p_old != 0) --use_count[move.p_old - 1];
    }
  }
  stream.rng_state = rng;
  return naccept;
}

}  // namespace

float run_step(const Model& model, const SearchSetup& setup, SearchState& state,
               RandomStream& stream, const RunParameters& params, std::int32_t k) {
  // The maps hold for the setup's p_empty and for every residue count the program reads; a run
  // they do not hold for (a NaN p_empty never matches) takes the literal step.
  if (!setup.residue_map.exact || !(params.p_empty == setup.p_empty)) {
    return run_step_plain(model, setup, state, stream, params, k);
  }
  set_step_weights(state, params, k);
  const std::int32_t sweeps = sweep_count(model, params);
  const bool half = setup.index.half_bytes;
  const bool shared = setup.index.shared;
  const float p_empty = params.p_empty;
  std::int32_t nlines = 0;
  std::int32_t nmoving = 0;
  for (std::size_t k = 0; k < setup.movable.size(); ++k) {
    if (!setup.movable[k]) continue;
    ++nmoving;
    nlines += setup.index.line_sets[k].on ? 1 : 0;
  }
  const auto attempts = [&](auto run) { return run(model, setup, state, stream, p_empty, sweeps); };
  std::int32_t naccept;
  if (nlines == nmoving && nlines > 0) {
    naccept = attempts(fast_attempts<false, false, Lines::all>);
  } else if (nlines > 0) {
    naccept = half ? (shared ? attempts(fast_attempts<true, true, Lines::some>)
                             : attempts(fast_attempts<true, false, Lines::some>))
                   : (shared ? attempts(fast_attempts<false, true, Lines::some>)
                             : attempts(fast_attempts<false, false, Lines::some>));
  } else {
    naccept = half ? (shared ? attempts(fast_attempts<true, true, Lines::none>)
                             : attempts(fast_attempts<true, false, Lines::none>))
                   : (shared ? attempts(fast_attempts<false, true, Lines::none>)
                             : attempts(fast_attempts<false, false, Lines::none>));
  }
  return accept_fraction(naccept, params);
}

float run_step_plain(const Model& model, const SearchSetup& setup, SearchState& state,
                     RandomStream& stream, const RunParameters& params, std::int32_t k) {
  set_step_weights(state, params, k);
  std::int32_t naccept = 0;
  const std::int32_t sweeps = sweep_count(model, params);
  for (std::int32_t sweep = 1; sweep <= sweeps; ++sweep) {
    for (std::int32_t s = 1; s <= model.nspec; ++s) {
      if (plain_attempt(model, setup, state, stream, s, params.p_empty)) ++naccept;
    }
  }
  return accept_fraction(naccept, params);
}

}  // namespace xpassign
