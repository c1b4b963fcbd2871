// The relaxation and the window moves on small problems whose optimum is found by trying every
// assignment: the bound is never below it, the starts and moves keep the labels and the records
// given in advance, and the moves never lose.
#include "refine/relax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace xpassign::refine {
namespace {

// nres residues, nrec records, position scores drawn from a fixed stream; a few records barred
// from some residues; optionally one record given to one residue in advance.
struct Case {
  int nres, nrec;
  std::uint64_t seed;
  bool with_fixed;
};

struct Fixture {
  Problem p;
  Tables t;
};

Fixture make_fixture(const Case& c) {
  Fixture f;
  Problem& p = f.p;
  p.nres = c.nres;
  p.nrec = c.nrec;
  p.allowed.assign(static_cast<std::size_t>(c.nres * c.nrec), 1);
  p.fixed.assign(static_cast<std::size_t>(c.nres), 0);
  p.fixed_owner.assign(static_cast<std::size_t>(c.nrec), 0);
  Random random{c.seed};
  for (int k = 1; k <= c.nrec; ++k)
    for (int r = 1; r <= c.nres; ++r)
      if (random_below(random, 5) == 0)
        p.allowed[static_cast<std::size_t>((k - 1) * c.nres + r - 1)] = 0;
  if (c.with_fixed) {
    p.fixed[1] = 3;  // residue 2 holds record 3
    p.fixed_owner[2] = 2;
  }
  Tables& t = f.t;
  t.nrec = c.nrec;
  t.ntype = 1;
  t.slot.assign(static_cast<std::size_t>(c.nres) + 2, 0);
  const std::size_t n1 = static_cast<std::size_t>(c.nrec) + 1;
  t.own.assign(n1, 0.0);
  t.prev.assign(n1, 0.0);
  t.pair.assign(n1 * n1, 0.0f);
  for (std::size_t k = 1; k < n1; ++k) {
    t.own[k] = 2.0 * random_real(random) - 0.5;
    t.prev[k] = random_real(random) - 0.5;
  }
  // Strong links along 1 -> 2 -> ... and weaker ones anywhere: several chains compete.
  for (std::size_t a = 1; a < n1; ++a)
    for (std::size_t b = 1; b < n1; ++b)
      t.pair[a * n1 + b] = static_cast<float>(b == a + 1 ? 3.0 : 4.0 * random_real(random) - 2.5);
  return f;
}

bool feasible(const Problem& p, const std::vector<int>& a) {
  std::vector<int> uses(static_cast<std::size_t>(p.nrec) + 1, 0);
  for (int r = 1; r <= p.nres; ++r) {
    const int k = a[static_cast<std::size_t>(r)];
    if (p.fixed[static_cast<std::size_t>(r - 1)] != 0 &&
        k != p.fixed[static_cast<std::size_t>(r - 1)])
      return false;
    if (k == 0) continue;
    if (++uses[static_cast<std::size_t>(k)] > 1 ||
        !p.allowed[static_cast<std::size_t>((k - 1) * p.nres + r - 1)])
      return false;
    if (p.fixed_owner[static_cast<std::size_t>(k - 1)] != 0 &&
        p.fixed_owner[static_cast<std::size_t>(k - 1)] != r)
      return false;
  }
  return a.front() == 0 && a.back() == 0;
}

double brute_force_optimum(const Fixture& f) {
  std::vector<int> a(static_cast<std::size_t>(f.p.nres) + 2, 0);
  double best = -INFINITY;
  std::function<void(int)> place = [&](int r) {
    if (r > f.p.nres) {
      if (feasible(f.p, a)) best = std::max(best, total_score(f.t, a));
      return;
    }
    for (int k = 0; k <= f.p.nrec; ++k) {
      a[static_cast<std::size_t>(r)] = k;
      place(r + 1);
    }
    a[static_cast<std::size_t>(r)] = 0;
  };
  place(1);
  return best;
}

TEST(RefineRelax, BoundsTheOptimumAndItsStartsAndMovesKeepTheRules) {
  const Case cases[] = {
      {5, 4, 1, false}, {6, 5, 2, false}, {6, 6, 3, true}, {4, 6, 4, true}, {7, 5, 5, false}};
  for (const Case& c : cases) {
    const Fixture f = make_fixture(c);
    const std::vector<std::vector<int>> cands = candidate_lists(f.p);
    const double optimum = brute_force_optimum(f);
    const Relaxation r = relax(f.p, f.t, cands);
    EXPECT_GE(r.bound, optimum - 1e-6) << "case seed " << c.seed;
    ASSERT_FALSE(r.starts.empty());
    for (std::size_t i = 0; i < r.starts.size(); ++i) {
      EXPECT_TRUE(feasible(f.p, r.starts[i])) << "case seed " << c.seed;
      EXPECT_NEAR(r.start_scores[i], total_score(f.t, r.starts[i]), 1e-9);
      EXPECT_LE(r.start_scores[i], optimum + 1e-9);
      if (i > 0) {
        EXPECT_LE(r.start_scores[i], r.start_scores[i - 1]);
      }
    }
    // From the empty assignment (the record given in advance in place) the window moves only
    // gain, and on so few residues they reach the optimum.
    std::vector<int> a(static_cast<std::size_t>(c.nres) + 2, 0);
    for (int i = 1; i <= c.nres; ++i)
      a[static_cast<std::size_t>(i)] = f.p.fixed[static_cast<std::size_t>(i - 1)];
    State s = make_state(f.p, f.t, a);
    WindowWork w = make_window_work(f.p, cands);
    Random random{c.seed};
    double before = s.score;
    for (int round = 0; round < 20; ++round) {
      window_moves(f.p, f.t, cands, 1, random, s, w);
      EXPECT_GE(s.score, before - 1e-9);
      EXPECT_TRUE(feasible(f.p, s.a)) << "case seed " << c.seed;
      before = s.score;
    }
    EXPECT_NEAR(s.score, total_score(f.t, s.a), 1e-9);
    EXPECT_NEAR(s.score, optimum, 1e-6) << "case seed " << c.seed;
  }
}

TEST(RefineRelax, TheBestPathIsExactWhereNoRecordIsWantedTwice) {
  // Records 1..4 linked strongly in order, every other pair barred by a large cost: the best
  // path uses each record once, so the bound is the optimum itself and the first start is it.
  Fixture f = make_fixture({4, 4, 7, false});
  std::fill(f.p.allowed.begin(), f.p.allowed.end(), 1);
  const std::size_t n1 = 5;
  for (std::size_t a = 0; a < n1; ++a)
    for (std::size_t b = 0; b < n1; ++b) f.t.pair[a * n1 + b] = b == a + 1 ? 5.0f : -50.0f;
  const Relaxation r = relax(f.p, f.t, candidate_lists(f.p));
  EXPECT_EQ(r.starts.front(), (std::vector<int>{0, 1, 2, 3, 4, 0}));
  EXPECT_NEAR(r.bound, r.start_scores.front(), 1e-6);
  EXPECT_NEAR(r.bound, brute_force_optimum(f), 1e-6);
}

}  // namespace
}  // namespace xpassign::refine
