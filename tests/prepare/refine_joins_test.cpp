// Peaks near two roots settled by how well each root's peaks fit together.
#include "prepare/refine_joins.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fixture_lists.h"

namespace xpassign::prepare {
namespace {

using peaks::Experiment;
using testing::make_list;

TEST(RefineJoins, NeighboursMixedUpCarbonsAreExchanged) {
  // Two amides 0.012 ppm apart in H, at one position in the HNCA (they overlap there). The HNCA's
  // CA(i-1) peaks (52 of A, 49 of B) were joined to the wrong roots; the HN(CO)CA, HNCACB and
  // CBCA(CO)NH at each root show whose they are.
  const double ha = 8.000, na = 120.0, hb = 8.012, nb = 120.1, hm = 8.006, nm = 120.05;
  const std::vector<peaks::PeakList> lists = {
      make_list(Experiment::Hsqc, {{ha, na, 0, 9}, {hb, nb, 0, 9}}),
      make_list(Experiment::Hnca,
                {{hm, nm, 58.0, 9}, {hm, nm, 52.0, 4}, {hm, nm, 61.0, 9}, {hm, nm, 49.0, 4}}),
      make_list(Experiment::Hncoca, {{ha, na, 52.0, 9}, {hb, nb, 49.0, 9}}),
      make_list(Experiment::Hncacb, {{ha, na, 58.0, 9},
                                     {ha, na, 30.0, -5},
                                     {ha, na, 52.0, 4},
                                     {ha, na, 33.0, -2},
                                     {hb, nb, 61.0, 9},
                                     {hb, nb, 40.0, -5},
                                     {hb, nb, 49.0, 4},
                                     {hb, nb, 28.0, -2}}),
  };
  const std::vector<Root> roots = {{{0, 0}, ha, na, false}, {{0, 1}, hb, nb, false}};
  Joined j;
  j.per_root = {{{1, 0}, {1, 3}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}},
                {{1, 2}, {1, 1}, {2, 1}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}};
  j.ambiguous = {{{1, 3}, 0, 1}, {{1, 1}, 1, 0}};
  refine_joins(lists, roots, {0.03, 0.3}, 0.4, PeakTraits{{0, 0, 0, -1}, {}}, j);
  auto holds = [&](int r, PeakRef p) {
    return std::find(j.per_root[r].begin(), j.per_root[r].end(), p) != j.per_root[r].end();
  };
  EXPECT_TRUE(holds(0, {1, 1}));
  EXPECT_TRUE(holds(1, {1, 3}));
  EXPECT_EQ(j.per_root[0].size(), 7u);
  EXPECT_EQ(j.ambiguous[0].root, 1);  // the peak's holder in the end
}

TEST(RefineJoins, AFragmentOfAnAmideJoinsItButAWholeNeighbourStays) {
  // Root A (an HSQC peak) holds the HN(CO)CA and CBCA(CO)NH peaks of its amide; root F, made of
  // 3D peaks 1.5 windows off, holds the same amide's HNCA and HNCACB peaks: one amide split in two.
  // Root N, as near, is a whole neighbour of its own.
  const double ha = 8.0, na = 120.0, hf = 8.045, nn = 121.2;
  const std::vector<peaks::PeakList> lists = {
      make_list(Experiment::Hsqc, {{ha, na, 0, 9}}),
      make_list(Experiment::Hnca,
                {{hf, na, 58.0, 9}, {hf, na, 52.0, 4}, {ha, nn, 62.0, 9}, {ha, nn, 45.5, 4}}),
      make_list(Experiment::Hncoca, {{ha, na, 52.0, 9}, {ha, nn, 45.5, 9}}),
      make_list(Experiment::Hncacb, {{hf, na, 58.0, 9},
                                     {hf, na, 30.0, -5},
                                     {hf, na, 52.0, 4},
                                     {hf, na, 33.0, -2},
                                     {ha, nn, 62.0, 9},
                                     {ha, nn, 69.8, -5},
                                     {ha, nn, 45.5, 4}}),
      make_list(Experiment::Cbcaconh, {{ha, na, 52.0, 9}, {ha, na, 33.0, 8}, {ha, nn, 45.5, 9}}),
  };
  const std::vector<Root> roots = {
      {{0, 0}, ha, na, false}, {{1, 0}, hf, na, true}, {{1, 2}, ha, nn, true}};
  Joined j;
  j.per_root = {{{2, 0}, {4, 0}, {4, 1}},
                {{1, 0}, {1, 1}, {3, 0}, {3, 1}, {3, 2}, {3, 3}},
                {{1, 2}, {1, 3}, {2, 1}, {3, 4}, {3, 5}, {3, 6}, {4, 2}}};
  refine_joins(lists, roots, {0.03, 0.3}, 0.4, PeakTraits{{0, 0, 0, -1, 0}, {}}, j);
  EXPECT_EQ(j.per_root[0].size(), 9u);
  EXPECT_TRUE(j.per_root[1].empty());
  EXPECT_EQ(j.per_root[2].size(), 7u);
}

}  // namespace
}  // namespace xpassign::prepare
