#include "search/anneal.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace xpassign {

namespace {

// After this many draws that found no permitted move, the attempt checks that one exists.
constexpr std::int32_t fruitless_limit = 1 << 16;

double exp_of(ExpCache& cache, float de) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(de);
  std::size_t slot = static_cast<std::size_t>((bits * 2654435761u) >> 22) % ExpCache::size;
  if (cache.key[slot] != bits) {
    cache.key[slot] = bits;
    cache.value[slot] = std::exp(static_cast<double>(de));
  }
  return cache.value[slot];
}

// The change of good, bad and edge for a move of cell (r, s) from p_old to p_new.
struct FastScorer {
  Tally operator()(const SearchSetup& setup, const Model&, const Assignment& a, std::int32_t r,
                   std::int32_t s, std::int32_t p_old, std::int32_t p_new) const {
    return score_move(setup.index, a, r, s, p_old, p_new);
  }
};

struct PlainScorer {
  Tally operator()(const SearchSetup&, const Model& model, const Assignment& a, std::int32_t r,
                   std::int32_t s, std::int32_t p_old, std::int32_t p_new) const {
    return score_cell(model, a, r, s, p_new) - score_cell(model, a, r, s, p_old);
  }
};

// The entry of a candidate list of n entries that a proposal draw y >= p_empty picks.
std::int32_t candidate_entry(float y, float p_empty, std::int32_t n) {
  const float z =
      static_cast<float>((static_cast<double>(y) - static_cast<double>(p_empty)) *
                         static_cast<double>(0.99999f) / (1.0 - static_cast<double>(p_empty)));
  return static_cast<std::int32_t>(static_cast<double>(n) * static_cast<double>(z)) + 1;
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
  constexpr std::uint32_t draws = 1u << 24;  // the draws are the multiples of 2^-24 below 1
  if (ncand <= (1 << 22)) {
    const std::int32_t last =
        candidate_entry(static_cast<float>(draws - 1) / draws, p_empty, ncand);
    for (std::int32_t c = 1; c <= last; ++c) {
      if (free(c)) return true;
    }
    return false;
  }
  std::int32_t previous = 0;
  for (std::uint32_t m = draws - 1; m > 0; --m) {
    const float y = static_cast<float>(m) / draws;
    if (y < p_empty) break;
    const std::int32_t c = candidate_entry(y, p_empty, ncand);
    if (c != previous && free(c)) return true;
    previous = c;
  }
  return false;
}

// One attempt on data set s; true when a move was accepted.
template <typename Scorer>
bool attempt(const Model& model, const SearchSetup& setup, SearchState& state, RandomStream& stream,
             std::int32_t s, float p_empty, Scorer score) {
  if (!setup.movable[static_cast<std::size_t>(s - 1)]) return false;
  const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
  std::vector<std::int32_t>& use_count = state.use_count[static_cast<std::size_t>(s - 1)];
  const std::uint32_t saved_state = stream.rng_state;
  const double residue_scale = static_cast<double>(0.99999f);
  std::int32_t fruitless = 0;
  std::int32_t r = 0;
  std::int32_t p_old = 0;
  std::int32_t p_new = 0;
  for (;;) {
    if (fruitless == fruitless_limit) {
      if (!permitted_move_exists(model, state, s, p_empty)) {
        stream.rng_state = saved_state;  // a skipped attempt draws nothing
        return false;
      }
      fruitless = 0;
    }
    float x = random_real(stream);
    r = static_cast<std::int32_t>(static_cast<double>(x) * residue_scale *
                                  static_cast<double>(model.nres)) +
        1;
    const std::int32_t ncand = sp.ncand[static_cast<std::size_t>(r - 1)];
    if (ncand < 1) {
      ++fruitless;
      continue;
    }
    p_old = assign(state.a, r, s);
    do {
      float y = random_real(stream);
      if (y < p_empty) {
        p_new = 0;
      } else {
        p_new = cand(sp, r, candidate_entry(y, p_empty, ncand));
      }
    } while (p_new == p_old);
    if (p_new != 0 && use_count[static_cast<std::size_t>(p_new - 1)] ==
                          sp.use_limit[static_cast<std::size_t>(p_new - 1)]) {
      ++fruitless;
      continue;
    }
    break;
  }

  Tally move = score(setup, model, state.a, r, s, p_old, p_new);
  move.used = (p_new != 0 ? 1 : 0) - (p_old != 0 ? 1 : 0);
  const float de = weighted_total(move, state.w);

  const float a = random_real(stream);
  // e^dE >= 1 > a whenever dE >= 0; a NaN dE fails both tests and is rejected.
  if (!(de >= 0.0f || static_cast<double>(a) <= exp_of(state.exp_cache, de))) return false;

  state.tally += move;
  assign(state.a, r, s) = p_new;
  if (p_new != 0) ++use_count[static_cast<std::size_t>(p_new - 1)];
  if (p_old != 0) --use_count[static_cast<std::size_t>(p_old - 1)];
  return true;
}

}  // namespace

SearchSetup make_search_setup(const Model& model) {
  SearchSetup setup;
  setup.index = make_score_index(model);
  for (const SpectrumRecord& sp : model.spectrum) {
    bool any = false;
    for (std::int32_t n : sp.ncand) any = any || n >= 1;
    setup.movable.push_back(any ? 1 : 0);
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
  state.tally = Tally{};
  state.use_count.resize(model.spectrum.size());
  for (std::size_t k = 0; k < model.spectrum.size(); ++k) {
    state.use_count[k].assign(model.spectrum[k].use_limit.size(), 0);
  }
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
    std::vector<std::int32_t>& use_count = state.use_count[static_cast<std::size_t>(s - 1)];
    for (std::int32_t r = 1; r <= model.nres; ++r) {
      if (sp.ncand[static_cast<std::size_t>(r - 1)] != -1) continue;
      const std::int32_t p = cand(sp, r, 1);
      assign(state.a, r, s) = p;
      ++use_count[static_cast<std::size_t>(p - 1)];
      ++state.tally.used;
      const Tally before = score_cell_fast(setup.index, state.a, r, s, 0);
      const Tally after = score_cell_fast(setup.index, state.a, r, s, p);
      state.tally += after - before;
    }
  }
}

namespace {

template <typename Scorer>
float step(const Model& model, const SearchSetup& setup, SearchState& state, RandomStream& stream,
           const RunParameters& params, std::int32_t k, Scorer score) {
  const float wi[4] = {params.w1i, params.w2i, params.w3i, params.w4i};
  const float dw[4] = {params.dw1, params.dw2, params.dw3, params.dw4};
  for (int j = 0; j < 4; ++j) {
    state.w[j] = static_cast<float>(static_cast<double>(k - 1) * static_cast<double>(dw[j]) +
                                    static_cast<double>(wi[j]));
  }
  std::int32_t naccept = 0;
  const std::int32_t sweeps = model.nspec > 0 ? params.nattempt / model.nspec : 0;
  for (std::int32_t sweep = 1; sweep <= sweeps; ++sweep) {
    for (std::int32_t s = 1; s <= model.nspec; ++s) {
      if (attempt(model, setup, state, stream, s, params.p_empty, score)) ++naccept;
    }
  }
  if (params.nattempt <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(naccept) * 1.0 /
                            static_cast<double>(params.nattempt));
}

}  // namespace

float run_step(const Model& model, const SearchSetup& setup, SearchState& state,
               RandomStream& stream, const RunParameters& params, std::int32_t k) {
  return step(model, setup, state, stream, params, k, FastScorer{});
}

float run_step_plain(const Model& model, const SearchSetup& setup, SearchState& state,
                     RandomStream& stream, const RunParameters& params, std::int32_t k) {
  return step(model, setup, state, stream, params, k, PlainScorer{});
}

}  // namespace xpassign
