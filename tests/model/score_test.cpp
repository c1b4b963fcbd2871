// The cell scorer: its verdicts on small hand-made models, and the fast scorer against the plain
// one on many random models.
#include "model/score.h"

#include <gtest/gtest.h>

#include <random>

namespace xpassign {
namespace {

// A model of `nres` residues with `nspec` data sets of `nshift` value columns; every crosspeak's
// values and tolerances are given row by row.
Model make_model(std::int32_t nres, std::int32_t nshift,
                 const std::vector<std::vector<std::vector<float>>>& peaks,
                 const std::vector<ConnectionRow>& rows) {
  // Takes the number of data sets from the outer list and gives each residue the same letter. Each
  // crosspeak row must hold 2 * nshift numbers, the values first and then their tolerances;
  // nothing here checks the length.
  Model m;
  m.nres = nres;
  m.sequence = std::string(static_cast<std::size_t>(nres), 'A');
  m.nspec = static_cast<std::int32_t>(peaks.size());
  for (const auto& set : peaks) {
    SpectrumRecord sp;
    sp.npeak = static_cast<std::int32_t>(set.size());
    sp.nshift = nshift;
    // The rows are laid end to end, so one crosspeak takes up 2 * nshift places in a row.
    for (const auto& row : set) sp.peak_value.insert(sp.peak_value.end(), row.begin(), row.end());
    m.spectrum.push_back(sp);
  }
  m.connections.rows = rows;
  return m;
}

// One cell to score and the counts it must give. Residue r and data set s count from 1, and so
// does crosspeak p, where 0 stands for an empty cell. The expected tally lists good, bad and edge;
// its remaining count keeps the default.
struct ScoreCase {
  const char* name;
  std::vector<ConnectionRow> rows;
  std::vector<std::vector<std::vector<float>>> peaks;  // nshift = 2: v1 v2 t1 t2
  std::vector<std::vector<std::int32_t>> assigned;     // per residue, per data set
  std::int32_t r, s, p;
  Tally expected;
};

class ScoreCellCases : public ::testing::TestWithParam<ScoreCase> {};

// The crosspeak under test is passed as p and need not be the one stored in the cell: most cases
// leave that cell at 0. Both scorers are held against the written tally, so they cannot pass
// merely by making the same mistake.
TEST_P(ScoreCellCases, PlainAndFastAgreeWithExpected) {
  const ScoreCase& c = GetParam();
  Model m = make_model(static_cast<std::int32_t>(c.assigned.size()), 2, c.peaks, c.rows);
  Assignment a = make_assignment(m);
  for (std::size_t r = 0; r < c.assigned.size(); ++r) {
    for (std::size_t s = 0; s < c.assigned[r].size(); ++s) {
      // The table indexes from 0 while assign counts residues and data sets from 1, hence the
      // added ones.
      assign(a, static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(s + 1)) =
          c.assigned[r][s];
    }
  }
  EXPECT_EQ(score_cell(m, a, c.r, c.s, c.p), c.expected);
  // The index is built from the model alone; the assignment is handed over with each call.
  ScoreIndex index = make_score_index(m);
  EXPECT_EQ(score_cell_fast(index, a, c.r, c.s, c.p), c.expected);
}

// Data set 1 and 2, two crosspeaks each; values (v1, v2) with tolerances (t1, t2).
const std::vector<std::vector<std::vector<float>>> two_sets = {
    {{8.0f, 120.0f, 0.3f, 0.4f}, {1.5f, 2000.0f, 0.3f, 0.4f}},
    {{8.1f, 125.0f, 0.3f, 0.4f}, {1.0f, 1000.0f, 0.4f, 0.3f}},
};

// A row reads as two data sets, their two columns and a residue offset. A pair is good when the
// squared difference is at most the sum of the squared tolerances. In column 1 the first
// crosspeaks differ by 0.1, and 0.01 is below 0.18, so good; in column 2 they differ by 5, and 25
// is above 0.32, so bad. With one side empty and a usable value on the other, the row counts as an
// edge. A partner beyond either end of the chain counts nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreCellCases,
    ::testing::Values(
        ScoreCase{"empty_cell_empty_partners",
                  {{1, 2, 1, 1, 0}},
                  two_sets,
                  {{0, 0}, {0, 0}},
                  1,
                  1,
                  0,
                  {0, 0, 0}},
        ScoreCase{"no_row_names_the_set",
                  {{2, 2, 1, 1, 1}},
                  two_sets,
                  {{1, 1}, {1, 1}},
                  1,
                  1,
                  1,
                  {0, 0, 0}},
        ScoreCase{"agree_same_residue",
                  {{1, 2, 1, 1, 0}},
                  two_sets,
                  {{0, 1}, {0, 0}},
                  1,
                  1,
                  1,
                  {1, 0, 0}},
        ScoreCase{"disagree_same_residue",
                  {{1, 2, 2, 2, 0}},
                  two_sets,
                  {{0, 1}, {0, 0}},
                  1,
                  1,
                  1,
                  {0, 1, 0}},
        ScoreCase{"one_agrees_one_disagrees_counts_once_each",
                  {{1, 2, 1, 1, 0}, {1, 2, 2, 2, 0}},
                  two_sets,
                  {{0, 1}, {0, 0}},
                  1,
                  1,
                  1,
                  {1, 1, 0}},
        ScoreCase{"two_agreeing_rows_count_once",
                  {{1, 2, 1, 1, 0}, {1, 2, 1, 1, 0}},
                  two_sets,
                  {{0, 1}, {0, 0}},
                  1,
                  1,
                  1,
                  {1, 0, 0}},
        // (3 - 4.25)^2 = 0.75^2 + 1^2 exactly: equality counts as agreement.
        ScoreCase{"exact_boundary_is_good",
                  {{1, 2, 1, 1, 0}},
                  {{{0.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.75f, 0.0f}},
                   {{0.0f, 0.0f, 0.0f, 0.0f}, {4.25f, 0.0f, 1.0f, 0.0f}}},
                  {{0, 2}},
                  1,
                  1,
                  2,
                  {1, 0, 0}},
        ScoreCase{"just_beyond_boundary_is_bad",
                  {{1, 2, 1, 1, 0}},
                  {{{0.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.75f, 0.0f}},
                   {{0.0f, 0.0f, 0.0f, 0.0f}, {4.2500005f, 0.0f, 1.0f, 0.0f}}},
                  {{0, 2}},
                  1,
                  1,
                  2,
                  {0, 1, 0}},
        ScoreCase{"partner_value_1000_is_valid",
                  {{1, 2, 2, 2, 0}},
                  two_sets,
                  {{0, 2}},
                  1,
                  1,
                  1,
                  {0, 1, 0}},
        ScoreCase{"own_value_above_1000_no_verdict",
                  {{1, 2, 2, 2, 0}},
                  two_sets,
                  {{0, 1}},
                  1,
                  1,
                  2,
                  {0, 0, 0}},
        ScoreCase{"own_value_above_1000_no_edge",
                  {{1, 2, 2, 2, 0}},
                  two_sets,
                  {{0, 0}},
                  1,
                  1,
                  2,
                  {0, 0, 0}},
        ScoreCase{"edge_from_assigned_side",
                  {{1, 2, 1, 1, 0}},
                  two_sets,
                  {{0, 0}},
                  1,
                  1,
                  1,
                  {0, 0, 1}},
        ScoreCase{
            "edge_from_partner_side", {{1, 2, 1, 1, 0}}, two_sets, {{0, 1}}, 1, 1, 0, {0, 0, 1}},
        ScoreCase{"chain_start_ignores_step_minus_one",
                  {{1, 2, 1, 1, -1}},
                  two_sets,
                  {{0, 0}, {0, 0}},
                  1,
                  1,
                  1,
                  {0, 0, 0}},
        ScoreCase{"chain_end_ignores_step_plus_one",
                  {{1, 2, 1, 1, 1}},
                  two_sets,
                  {{0, 0}, {0, 0}},
                  2,
                  1,
                  1,
                  {0, 0, 0}},
        // Row (2, 1, 1, 1, 1): from data set 1 at residue 2 it looks at residue 1 of data set 2.
        ScoreCase{"second_reading_steps_back",
                  {{2, 1, 1, 1, 1}},
                  two_sets,
                  {{0, 1}, {0, 0}},
                  2,
                  1,
                  1,
                  {1, 0, 0}},
        ScoreCase{"first_reading_steps_forward",
                  {{2, 1, 1, 1, 1}},
                  two_sets,
                  {{0, 0}, {1, 0}},
                  1,
                  2,
                  1,
                  {1, 0, 0}},
        ScoreCase{"self_link_read_forward_only",
                  {{1, 1, 1, 1, 1}},
                  two_sets,
                  {{1, 0}, {0, 0}},
                  2,
                  1,
                  1,
                  {0, 0, 0}},
        ScoreCase{"self_link_same_residue_reads_own_cell",
                  {{1, 1, 1, 1, 0}},
                  two_sets,
                  {{1, 0}},
                  1,
                  1,
                  1,
                  {1, 0, 0}},
        ScoreCase{"nan_value_counts_as_absent",
                  {{1, 2, 1, 1, 0}},
                  {{{NAN, 0.0f, 0.1f, 0.1f}}, {{1.0f, 0.0f, 0.1f, 0.1f}}},
                  {{0, 0}},
                  1,
                  1,
                  1,
                  {0, 0, 0}},
        ScoreCase{"nan_tolerance_is_bad",
                  {{1, 2, 1, 1, 0}},
                  {{{1.0f, 0.0f, NAN, 0.1f}}, {{1.0f, 0.0f, 0.1f, 0.1f}}},
                  {{0, 1}},
                  1,
                  1,
                  1,
                  {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds 300 small models and compares score_cell_fast, and score_move as a difference of two
// scores, with score_cell for each cell and each possible crosspeak. The plain scorer is the
// reference here, and its own verdicts are pinned down by the cases above.
TEST(ScoreCellFast, MatchesPlainScorerOnRandomModels) {
  // The fixed seed repeats the run with the same standard library; how uniform_int_distribution
  // maps the draws may differ between libraries.
  std::mt19937 gen(20261221);
  // Both ends are included, so pick(0, 8) can reach each of the nine levels.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  // Values drawn from a few levels so that agreement, the tolerance boundary and absent values
  // all occur often.
  const float levels[] = {0.0f, 0.5f, 1.0f, 1.5f, 3.0f, 4.25f, 1000.0f, 1000.5f, 9999.0f};
  // 0.75 and 1 together with the values 3 and 4.25 hit the boundary exactly: 1.25^2 and 0.75^2 +
  // 1^2 are both 1.5625.
  const float tolerances[] = {0.0f, 0.5f, 0.75f, 1.0f, 0.3f};
  for (int trial = 0; trial < 300; ++trial) {
    const std::int32_t nres = pick(1, 12);
    const std::int32_t nspec = pick(1, 4);
    std::vector<std::vector<std::vector<float>>> peaks;
    std::vector<std::int32_t> nshift(static_cast<std::size_t>(nspec));
    Model m;
    m.nres = nres;
    m.sequence = std::string(static_cast<std::size_t>(nres), 'A');
    m.nspec = nspec;
    for (std::int32_t s = 0; s < nspec; ++s) {
      SpectrumRecord sp;
      sp.npeak = pick(1, 5);
      sp.nshift = pick(1, 3);
      for (int p = 0; p < sp.npeak; ++p) {
        // The values of a crosspeak come before its tolerances, in the same layout as make_model
        // uses. The last three levels lie above 1000 or just on it, so absent values turn up
        // beside the largest valid one.
        for (int j = 0; j < sp.nshift; ++j) sp.peak_value.push_back(levels[pick(0, 8)]);
        for (int j = 0; j < sp.nshift; ++j) sp.peak_value.push_back(tolerances[pick(0, 4)]);
      }
      m.spectrum.push_back(sp);
    }
    const int nconn = pick(0, 10);
    for (int i = 0; i < nconn; ++i) {
      ConnectionRow row;
      row.set_a = pick(1, nspec);
      // One draw in four links a data set to itself on purpose, and the other draws may do so by
      // chance.
      row.set_b = pick(0, 3) == 0 ? row.set_a : pick(1, nspec);
      // Data sets differ in their number of columns, so each column is drawn from the range of its
      // own set and never points into the tolerances or past the row.
      row.col_a = pick(1, m.spectrum[static_cast<std::size_t>(row.set_a - 1)].nshift);
      row.col_b = pick(1, m.spectrum[static_cast<std::size_t>(row.set_b - 1)].nshift);
      // The chain may be a single residue, so a step of -1 or 1 often leads off its end.
      row.offset = pick(-1, 1);
      m.connections.rows.push_back(row);
    }
    Assignment a = make_assignment(m);
    for (std::int32_t r = 1; r <= nres; ++r) {
      for (std::int32_t s = 1; s <= nspec; ++s) {
        // About half of the cells stay empty, which lets edges occur as often as verdicts.
        assign(a, r, s) =
            pick(0, 1) ? pick(1, m.spectrum[static_cast<std::size_t>(s - 1)].npeak) : 0;
      }
    }
    // With verdict tables in bytes; with none (the rows of every partner evaluated); with a
    // budget so small that some tables are in half-bytes beside evaluated rows. Each of them
    // with a table per data set and partner cell, and with tables shared by pairs.
    const std::int64_t attempts = trial % 3 == 1 ? 0 : std::int64_t{1} << 40;
    // The first choice cycles through three settings and the second through two, so the six
    // combinations each come up in 50 of the 300 trials.
    ScoreIndex index =
        make_score_index(m, attempts, trial % 3 == 2 ? 20 : verdict_budget, byte_table_limit,
                         trial % 2 == 0 ? separate_table_limit : 0);
    for (std::int32_t r = 1; r <= nres; ++r) {
      for (std::int32_t s = 1; s <= nspec; ++s) {
        const std::int32_t npeak = m.spectrum[static_cast<std::size_t>(s - 1)].npeak;
        // Starts at 0 so that the empty cell is scored too.
        for (std::int32_t p = 0; p <= npeak; ++p) {
          const Tally plain = score_cell(m, a, r, s, p);
          ASSERT_EQ(score_cell_fast(index, a, r, s, p), plain)
              << "trial " << trial << " r " << r << " s " << s << " p " << p;
          // Drawn at random and not read from the assignment, so score_move must go by the
          // crosspeaks it is given. It may equal p, and then the difference has to be zero.
          const std::int32_t p_old = pick(0, npeak);
          const Tally old_plain = score_cell(m, a, r, s, p_old);
          // Each count is the new score less the old one and can be negative: leaving a good pair
          // for a bad one gives -1 good and +1 bad.
          ASSERT_EQ(score_move(index, a, r, s, p_old, p),
                    (Tally{plain.good - old_plain.good, plain.bad - old_plain.bad,
                           plain.edge - old_plain.edge}));
        }
      }
    }
  }
}

TEST(WeightedTotal, FormedInDoubleLeftToRight) {
  // The first three weights are exact in binary, but 0.1f is not, so the moment of rounding can
  // show in the result. The first and fourth counts add and the second and third subtract: 4.5 -
  // 0.5 - 2 + 0.4 is about 2.4.
  const float w[4] = {1.5f, 0.25f, 2.0f, 0.1f};
  // 3 * 1.5 - 2 * 0.25 - 1 * 2 + 4 * 0.1f, rounded once to single.
  EXPECT_EQ(weighted_total(Tally{3, 2, 1, 4}, w),
            static_cast<float>(4.5 - 0.5 - 2.0 + 4.0 * static_cast<double>(0.1f)));
  // An empty tally gives zero whatever the weights are.
  EXPECT_EQ(weighted_total(Tally{}, w), 0.0f);
}

}  // namespace
}  // namespace xpassign
