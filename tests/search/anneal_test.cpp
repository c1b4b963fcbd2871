// The annealing search: fast and plain scorers give the same runs, the running counts follow the
// assignment, and the attempt rules hold on small models.
#include "search/anneal.h"

#include <gtest/gtest.h>

#include <random>

#include "model/candidates.h"

namespace xpassign {
namespace {

// A random model: residues of codes A, G, S; each data set's labels name some codes, a few with
// residue numbers, with use limits from -1 to 2.
Model random_model(std::mt19937& gen, bool self_links) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  const float levels[] = {1.0f, 1.5f, 2.0f, 3.0f, 4.25f, 1000.0f, 9999.0f};
  Model m;
  m.nres = pick(1, 15);
  for (int r = 0; r < m.nres; ++r) m.sequence.push_back("AGS"[pick(0, 2)]);
  m.nspec = pick(1, 3);
  for (int s = 0; s < m.nspec; ++s) {
    SpectrumRecord sp;
    sp.npeak = pick(0, 8);
    sp.nshift = pick(1, 2);
    for (int p = 0; p < sp.npeak; ++p) {
      for (int j = 0; j < sp.nshift; ++j) sp.peak_value.push_back(levels[pick(0, 6)]);
      for (int j = 0; j < sp.nshift; ++j) sp.peak_value.push_back(pick(0, 1) ? 0.75f : 1.0f);
      sp.use_limit.push_back(pick(-1, 2));
      std::string label;
      for (int c = pick(1, 3); c > 0; --c) label.push_back("AGS"[pick(0, 2)]);
      if (pick(0, 9) == 0) label += std::to_string(pick(1, m.nres));
      label.resize(label_width, ' ');
      sp.peak_label.push_back(label);
    }
    m.spectrum.push_back(sp);
  }
  for (int i = pick(0, 6); i > 0; --i) {
    ConnectionRow row;
    row.set_a = pick(1, m.nspec);
    row.set_b = pick(1, m.nspec);
    if (!self_links) {
      if (m.nspec == 1) break;
      while (row.set_b == row.set_a) row.set_b = pick(1, m.nspec);
    }
    row.col_a = pick(1, m.spectrum[static_cast<std::size_t>(row.set_a - 1)].nshift);
    row.col_b = pick(1, m.spectrum[static_cast<std::size_t>(row.set_b - 1)].nshift);
    row.offset = pick(-1, 1);
    m.connections.rows.push_back(row);
  }
  for (std::int32_t k = 1; k <= m.nspec; ++k) {
    build_candidate_lists(m, k);
    // Residue numbers in labels, as the pre-assigned stage marks them.
    SpectrumRecord& sp = m.spectrum[static_cast<std::size_t>(k - 1)];
    for (std::int32_t p = 1; p <= sp.npeak; ++p) {
      const std::string& label = sp.peak_label[static_cast<std::size_t>(p - 1)];
      std::size_t digit = label.find_first_of("0123456789");
      if (digit != std::string::npos)
        mark_pre_assigned(sp, m.nres, std::stoi(label.substr(digit)), p);
    }
  }
  return m;
}

RunParameters parameters(std::int32_t nstep, std::int32_t nattempt) {
  RunParameters params;
  params.p_empty = 0.4f;
  params.w1i = 0.1f, params.w1f = 5.0f;
  params.w2i = 0.1f, params.w2f = 5.0f;
  params.w3i = 0.1f, params.w3f = 3.0f;
  params.w4i = 0.1f, params.w4f = 3.0f;
  params.nstep = nstep;
  params.nattempt = nattempt;
  params.nrun = 1;
  derive_weight_increments(params);
  return params;
}

std::vector<std::int32_t> use_counts(const SearchState& state) {
  std::vector<std::int32_t> all;
  for (const std::vector<std::int32_t>& counts : state.use_count)
    all.insert(all.end(), counts.begin(), counts.end());
  return all;
}

TEST(Search, FastAndPlainScorersGiveIdenticalRuns) {
  std::mt19937 gen(7);
  int lined = 0;  // data sets read through candidate lines
  for (int trial = 0; trial < 60; ++trial) {
    Model fast_model = random_model(gen, true);
    Model plain_model = fast_model;
    RunParameters params = parameters(6, 40);
    // Tables and draw maps as the run's length allows them: none, some, all.
    params.nrun = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 1 : 1000000;
    // Verdict tables in bytes, or some in half-bytes beside evaluated rows (a budget too small
    // for lines); a table per data set and partner cell, or tables shared by pairs (read by rows
    // from one side, by columns from the other); data sets of short candidate lists read through
    // candidate lines, or through tables.
    const SearchSetup setup = make_search_setup(
        fast_model, params, trial % 2 == 0 || trial / 4 % 2 == 0 ? verdict_budget : 24,
        byte_table_limit, trial / 2 % 2 == 0 ? separate_table_limit : 0,
        trial / 4 % 2 == 0 ? line_candidates : 0);
    for (const LineSet& set : setup.index.line_sets) lined += set.on ? 1 : 0;
    SearchState fast, plain;
    RandomStream fast_stream, plain_stream;
    set_seed(fast_stream, 1000 + trial);
    set_seed(plain_stream, 1000 + trial);
    start_run(fast_model, setup, fast);
    start_run(plain_model, setup, plain);
    for (std::int32_t k = 1; k <= params.nstep; ++k) {
      float fa = run_step(fast_model, setup, fast, fast_stream, params, k);
      float pa = run_step_plain(plain_model, setup, plain, plain_stream, params, k);
      ASSERT_EQ(fa, pa) << "trial " << trial << " step " << k;
      ASSERT_EQ(fast.a.cells, plain.a.cells) << "trial " << trial << " step " << k;
      ASSERT_EQ(fast_stream.rng_state, plain_stream.rng_state);
      ASSERT_EQ(use_counts(fast), use_counts(plain));
      ASSERT_EQ(
          std::vector<int>({fast.tally.good, fast.tally.bad, fast.tally.edge, fast.tally.used}),
          std::vector<int>(
              {plain.tally.good, plain.tally.bad, plain.tally.edge, plain.tally.used}));
    }
  }
  EXPECT_GT(lined, 5);
}

TEST(Search, RunningCountsAreThoseOfTheAssignment) {
  // Without rows linking a data set to itself every linked pair is seen from both of its cells,
  // so summing every cell's score counts each pair twice.
  std::mt19937 gen(11);
  for (int trial = 0; trial < 60; ++trial) {
    Model m = random_model(gen, false);
    const RunParameters params = parameters(4, 60);
    const SearchSetup setup = make_search_setup(m, params);
    SearchState state;
    RandomStream stream;
    set_seed(stream, trial + 1);
    start_run(m, setup, state);
    for (std::int32_t k = 1; k <= params.nstep; ++k) run_step(m, setup, state, stream, params, k);
    Tally sum;
    std::int32_t used = 0;
    for (std::int32_t r = 1; r <= m.nres; ++r) {
      for (std::int32_t s = 1; s <= m.nspec; ++s) {
        Tally c = score_cell(m, state.a, r, s, assign(state.a, r, s));
        sum.good += c.good, sum.bad += c.bad, sum.edge += c.edge;
        used += assign(state.a, r, s) != 0;
      }
    }
    EXPECT_EQ(2 * state.tally.good, sum.good) << trial;
    EXPECT_EQ(2 * state.tally.bad, sum.bad) << trial;
    EXPECT_EQ(2 * state.tally.edge, sum.edge) << trial;
    EXPECT_EQ(state.tally.used, used) << trial;
    for (std::int32_t s = 1; s <= m.nspec; ++s) {
      const SpectrumRecord& sp = m.spectrum[static_cast<std::size_t>(s - 1)];
      for (std::int32_t p = 1; p <= sp.npeak; ++p) {
        std::int32_t holders = 0;
        for (std::int32_t r = 1; r <= m.nres; ++r) holders += assign(state.a, r, s) == p;
        EXPECT_EQ(state.use_count[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(p - 1)],
                  holders);
      }
    }
  }
}

// One residue of code G and one crosspeak of data set 1 with the given use limit, no rows.
Model single_cell_model(std::int32_t limit) {
  Model m;
  m.nres = 1;
  m.sequence = "G";
  m.nspec = 1;
  SpectrumRecord sp;
  sp.npeak = 1;
  sp.nshift = 1;
  sp.peak_value = {8.0f, 0.1f};
  sp.use_limit = {limit};
  sp.peak_label = {std::string("G") + std::string(label_width - 1, ' ')};
  m.spectrum.push_back(sp);
  build_candidate_lists(m, 1);
  return m;
}

TEST(Search, WithoutRowsFillingIsAlwaysAcceptedAndEmptyingAtEToMinusW4) {
  Model m = single_cell_model(1);
  RunParameters params = parameters(1, 1);
  params.w4i = 1.0f;
  const SearchSetup setup = make_search_setup(m, params);
  SearchState state;
  RandomStream stream;
  set_seed(stream, 99);
  start_run(m, setup, state);
  int empties = 0, emptied = 0;
  for (int i = 0; i < 20000; ++i) {
    const bool was_empty = assign(state.a, 1, 1) == 0;
    run_step(m, setup, state, stream, params, 1);
    if (was_empty) {
      ASSERT_EQ(assign(state.a, 1, 1), 1);
    } else {
      ++empties;
      emptied += assign(state.a, 1, 1) == 0;
    }
  }
  EXPECT_NEAR(static_cast<double>(emptied) / empties, 0.36788, 0.02);
}

TEST(Search, AttemptWithoutPermittedMoveDrawsNothing) {
  // A limit of 0 and an empty cell: no move exists. Neither does one without residues.
  Model full = single_cell_model(0);
  Model no_residues = single_cell_model(1);
  no_residues.nres = 0;
  no_residues.sequence.clear();
  build_candidate_lists(no_residues, 1);
  for (Model* m : {&full, &no_residues}) {
    const RunParameters params = parameters(2, 10);
    const SearchSetup setup = make_search_setup(*m, params);
    SearchState state;
    RandomStream stream;
    set_seed(stream, 5);
    start_run(*m, setup, state);
    EXPECT_EQ(run_step(*m, setup, state, stream, params, 1), 0.0f);
    EXPECT_EQ(stream.rng_state, 5u);
  }
}

TEST(Search, SweepsAndAcceptanceFraction) {
  // Three data sets: 10 attempts a step make three sweeps of 9 attempts; faccept divides by 10.
  Model m = single_cell_model(1);
  m.nspec = 3;
  m.spectrum.push_back(m.spectrum[0]);
  m.spectrum.push_back(m.spectrum[0]);
  const SearchSetup setup = make_search_setup(m, parameters(1, 10));
  SearchState state;
  for (auto [nattempt, attempts] :
       {std::pair{10, 9}, std::pair{2, 0}, std::pair{0, 0}, std::pair{-4, 0}}) {
    RunParameters params = parameters(1, nattempt);
    params.w4i = 1000.0f;  // every fill is accepted, every emptying rejected
    RandomStream stream;
    set_seed(stream, 3);
    start_run(m, setup, state);
    const float faccept = run_step(m, setup, state, stream, params, 1);
    EXPECT_EQ(faccept, nattempt > 0 ? static_cast<float>(std::min(attempts, 3) /
                                                         static_cast<double>(nattempt))
                                    : 0.0f);
    EXPECT_EQ(state.tally.used, std::min(attempts, 3));
  }
}

TEST(Search, StepWeightsRiseLinearly) {
  Model m = single_cell_model(1);
  RunParameters params = parameters(3, 0);
  const SearchSetup setup = make_search_setup(m, params);
  params.w1i = 1.0f, params.w1f = 2.0f;
  params.dw1 = weight_increment(params.w1i, params.w1f, 3);
  EXPECT_EQ(params.dw1, 0.5f);
  SearchState state;
  RandomStream stream;
  start_run(m, setup, state);
  for (auto [k, w] : {std::pair{1, 1.0f}, std::pair{2, 1.5f}, std::pair{3, 2.0f}}) {
    run_step(m, setup, state, stream, params, k);
    EXPECT_EQ(state.w[0], w);
  }
}

TEST(Search, DataSetWithMorePartnerCellsThanThePackedSumsHold) {
  // Data set 1 meets 10999 others at three residue steps: 32997 partner cells. Only data set 1
  // has candidates, so only its attempts draw.
  Model m = single_cell_model(2);
  m.nres = 3;
  m.sequence = "GGG";
  m.nspec = 11000;
  SpectrumRecord other = m.spectrum[0];
  other.peak_label[0][0] = 'A';
  m.spectrum.resize(static_cast<std::size_t>(m.nspec), other);
  for (std::int32_t s = 1; s <= m.nspec; ++s) build_candidate_lists(m, s);
  for (std::int32_t d = 2; d <= m.nspec; ++d) {
    for (std::int32_t offset = -1; offset <= 1; ++offset) {
      m.connections.rows.push_back({1, d, 1, 1, offset});
    }
  }
  const RunParameters params = parameters(20, 2 * m.nspec);
  const SearchSetup setup = make_search_setup(m, params);
  ASSERT_FALSE(packed_scoring(setup.index, 1));
  SearchState fast, plain;
  RandomStream fast_stream, plain_stream;
  start_run(m, setup, fast);
  start_run(m, setup, plain);
  for (std::int32_t k = 1; k <= params.nstep; ++k) {
    ASSERT_EQ(run_step(m, setup, fast, fast_stream, params, k),
              run_step_plain(m, setup, plain, plain_stream, params, k));
    ASSERT_EQ(fast.a.cells, plain.a.cells);
    ASSERT_EQ(fast.tally, plain.tally);
  }
}

}  // namespace
}  // namespace xpassign
