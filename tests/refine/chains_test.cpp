// The starts built from the links alone, on a hand-made list without CB (CA and C' links): the
// records are the spin systems of residues 3..14 of a 16-residue sequence, in shuffled order.
#include "refine/chains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "refine/refine.h"

namespace xpassign::refine {
namespace {

const std::string kSequence = "MKAGSLVETDKGALSE";
constexpr int kFirst = 3, kLast = 14;  // the residues that have a record
constexpr int kOrder[] = {7, 2,  11, 5, 0, 9,
                          3, 10, 1,  8, 6, 4};  // record k + 1 is residue kFirst + kOrder[k]

struct Shift {
  char code;
  double ca, c;
};
constexpr Shift kShifts[] = {{'A', 52.6, 177.8}, {'G', 45.3, 174.0}, {'S', 58.6, 174.6},
                             {'L', 55.6, 177.0}, {'K', 56.9, 176.6}, {'V', 62.4, 175.6},
                             {'E', 57.3, 176.9}, {'T', 62.2, 174.6}, {'D', 54.6, 176.4},
                             {'M', 56.1, 176.2}};

Shift shift_of(char code, int residue) {
  for (const Shift& s : kShifts)
    if (s.code == code)
      return {code, s.ca + 0.3 * std::sin(3.0 * residue), s.c + 0.2 * std::cos(5.0 * residue)};
  return {code, 56.0, 176.0};
}

Problem shuffled_chain() {
  Problem p;
  p.nres = static_cast<int>(kSequence.size());
  p.nrec = kLast - kFirst + 1;
  p.model.sequence = kSequence;
  p.links = {{3, 5, kCA, 0.09}, {4, 6, kC, 0.09}};
  for (int k = 0; k < p.nrec; ++k) {
    const int r = kFirst + kOrder[k];
    const Shift own = shift_of(kSequence[static_cast<std::size_t>(r - 1)], r);
    const Shift prev = shift_of(kSequence[static_cast<std::size_t>(r - 2)], r - 1);
    const double wobble = 0.03 * std::sin(7.0 * r);
    p.own.insert(p.own.end(), {own.ca + wobble, own.c - wobble});
    p.prev.insert(p.prev.end(), {prev.ca - wobble, prev.c + wobble});
  }
  for (char c : kSequence)
    p.type.push_back(static_cast<int>(std::string("ACDEFGHIKLMNPQRSTVWY").find(c)));
  p.allowed.assign(static_cast<std::size_t>(p.nrec * p.nres), 1);
  p.fixed.assign(static_cast<std::size_t>(p.nres), 0);
  p.fixed_owner.assign(static_cast<std::size_t>(p.nrec), 0);
  return p;
}

std::vector<int> truth(const Problem& p) {
  std::vector<int> a(static_cast<std::size_t>(p.nres) + 2, 0);
  for (int k = 0; k < p.nrec; ++k) a[static_cast<std::size_t>(kFirst + kOrder[k])] = k + 1;
  return a;
}

TEST(RefineChains, JoinsOnlyTrueNeighboursAndLaysTheChainWhereTheTypesFit) {
  const Problem p = shuffled_chain();
  const std::vector<double> gains = link_gains(p, {});
  const std::vector<int> a = truth(p);
  for (double margin : kJoinMargins) {
    int joined = 0;
    for (const std::vector<int>& chain : link_chains(p, gains, margin))
      for (std::size_t j = 1; j < chain.size(); ++j, ++joined) {
        EXPECT_EQ(kOrder[chain[j] - 1], kOrder[chain[j - 1] - 1] + 1) << "margin " << margin;
      }
    if (margin == kJoinMargins[0]) {
      EXPECT_GE(joined, p.nrec - 3);
    }
  }
  const Tables t = make_tables(p, {});
  for (const std::vector<int>& start : chain_starts(p, t, {})) EXPECT_EQ(start, a);
}

TEST(RefineChains, TheChainStartsReachTheTruthWhereTheRunsStartedFarAway) {
  const Problem p = shuffled_chain();
  const Tables t = make_tables(p, {});
  // The runs' results: the records in their shuffled order. A handful of attempts and the
  // polish cannot undo that; the starts from the links begin at the truth.
  std::vector<int> off(static_cast<std::size_t>(p.nres) + 2, 0);
  for (int k = 0; k < p.nrec; ++k) off[static_cast<std::size_t>(kFirst + k)] = k + 1;
  const Refined r = refine_problem(p, t, {off, off}, {{20, 1.0, 0.02}, 1.0, 5, 1});
  EXPECT_EQ(r.best_state.a, truth(p));
  EXPECT_GT(r.best_state.score, total_score(t, off) + 10.0);
  // The same seed gives the same samples on any number of threads.
  const Refined threaded = refine_problem(p, t, {off, off}, {{20, 1.0, 0.02}, 1.0, 5, 3});
  ASSERT_EQ(threaded.samples.size(), r.samples.size());
  for (std::size_t i = 0; i < r.samples.size(); ++i)
    EXPECT_EQ(threaded.samples[i].a, r.samples[i].a);
}

TEST(RefineChains, WalksStartFromTheBestAndInTurnFromOtherEndsNearIt) {
  const State best{{0, 1, 2, 0}, {0, 1, 2}, 100.0};
  const State near{{0, 2, 1, 0}, {0, 2, 1}, 100.0 - kSampleSpread + 1};
  const State far{{0, 0, 1, 0}, {0, 2, 0}, 100.0 - kSampleSpread - 1};
  // The far end never starts a walk; the near one (given twice) every kBestShare-th walk.
  const std::vector<State> walks = walk_starts({near, far, best, near}, best, 2 * kBestShare);
  ASSERT_EQ(walks.size(), 2 * kBestShare);
  for (std::size_t i = 0; i < walks.size(); ++i)
    EXPECT_EQ(walks[i].a, i % kBestShare == kBestShare - 1 ? near.a : best.a) << "walk " << i;
  // With no other end near the best, every walk starts from it.
  for (const State& s : walk_starts({far, best}, best, 4)) EXPECT_EQ(s.a, best.a);
}

}  // namespace
}  // namespace xpassign::refine
