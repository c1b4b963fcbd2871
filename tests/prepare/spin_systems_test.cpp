// Grouping peaks into spin systems and classifying their carbons, on small lists made in code.
#include "prepare/spin_systems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixture_lists.h"
#include "prepare/spin_common.h"

namespace xpassign::prepare {
namespace {

using peaks::Experiment;
using testing::make_list;
using testing::Row;

// Three residues: a residue with CA 55 / CB 30, a glycine (CA 45.5) and a threonine
// (CA 62 / CB 69.8), each peak where the experiments put it, i-1 peaks weaker.
std::vector<peaks::PeakList> three_residues() {
  const double h1 = 8.0, n1 = 120.0, h2 = 8.5, n2 = 109.0, h3 = 7.5, n3 = 125.0;
  return {
      make_list(Experiment::Hsqc, {{h1, n1, 0, 9}, {h2, n2, 0, 9}, {h3, n3, 0, 9}}),
      make_list(Experiment::Hnca, {{h1, n1, 55.0, 9},
                                   {h2, n2, 45.5, 9},
                                   {h2, n2, 55.05, 4},
                                   {h3, n3, 62.0, 9},
                                   {h3, n3, 45.45, 4}}),
      make_list(Experiment::Hncoca, {{h2, n2, 54.95, 9}, {h3, n3, 45.5, 9}}),
      make_list(Experiment::Hncacb, {{h1, n1, 55.0, 9},
                                     {h1, n1, 30.0, -5},
                                     {h2, n2, 45.5, 9},
                                     {h2, n2, 55.0, 4},
                                     {h2, n2, 30.1, -2},
                                     {h3, n3, 62.0, 9},
                                     {h3, n3, 69.8, -5},
                                     {h3, n3, 45.5, 4}}),
      make_list(Experiment::Cbcaconh, {{h2, n2, 55.0, 9}, {h2, n2, 30.0, 8}, {h3, n3, 45.5, 9}}),
  };
}

struct Expected {
  double h;
  double ca, cb, ca_prev, cb_prev;
};

void expect_atoms(const Grouping& g, const Expected& e) {
  for (const SpinSystem& s : g.systems) {
    if (std::fabs(g.roots[s.root].h - e.h) > 1e-9) continue;
    const double want[] = {e.ca, e.cb, e.ca_prev, e.cb_prev};
    const int atoms[] = {kCA, kCB, kCAm1, kCBm1};
    for (int k = 0; k < 4; ++k) {
      if (std::isnan(want[k])) {
        EXPECT_TRUE(std::isnan(s.value[atoms[k]]))
            << "root H " << e.h << " " << atom_name(atoms[k]);
      } else {
        EXPECT_NEAR(s.value[atoms[k]], want[k], 0.06)
            << "root H " << e.h << " " << atom_name(atoms[k]);
      }
    }
    return;
  }
  ADD_FAILURE() << "no spin system at root H " << e.h;
}

TEST(SpinSystems, ClassifiesOwnAndPreviousCarbons) {
  const Grouping g = group_spin_systems(three_residues(), Tolerances{});
  ASSERT_EQ(g.systems.size(), 3u);
  expect_atoms(g, {8.0, 55.0, 30.0, NAN, NAN});
  expect_atoms(g, {8.5, 45.5, NAN, 55.0, 30.05});  // glycine: no CB, its predecessor's CB
  expect_atoms(g, {7.5, 62.0, 69.8, 45.5, NAN});   // after a glycine: no CB-1
  EXPECT_TRUE(g.unjoined.empty());
  EXPECT_TRUE(g.surplus.empty());
  EXPECT_FALSE(g.carbon_differences.empty());
}

TEST(SpinSystems, VolumesStandInForMissingHeights) {
  // Lists that give volumes only: without the CO experiments the volumes tell own from previous
  // (the weaker peaks come first in the lists, so the order cannot).
  auto lists = three_residues();
  lists.erase(lists.begin() + 4);  // no CBCA(CO)NH
  lists.erase(lists.begin() + 2);  // no HN(CO)CA
  for (peaks::PeakList& list : lists) {
    std::reverse(list.peaks.begin(), list.peaks.end());
    for (peaks::Peak& p : list.peaks) std::swap(p.height, p.volume);
  }
  const Grouping g = group_spin_systems(lists, Tolerances{});
  expect_atoms(g, {7.5, 62.0, 69.8, 45.5, NAN});
  expect_atoms(g, {8.5, 45.5, NAN, 55.0, 30.1});
}

TEST(SpinSystems, WithoutTheCoExperimentsStrengthTellsOwnFromPrevious) {
  auto lists = three_residues();
  lists.erase(lists.begin() + 4);  // no CBCA(CO)NH
  lists.erase(lists.begin() + 2);  // no HN(CO)CA
  const Grouping g = group_spin_systems(lists, Tolerances{});
  expect_atoms(g, {7.5, 62.0, 69.8, 45.5, NAN});
  expect_atoms(g, {8.5, 45.5, NAN, 55.0, 30.1});
}

TEST(SpinSystems, CarbonylsFromHncoAndHncaco) {
  const auto lists = std::vector<peaks::PeakList>{
      make_list(Experiment::Hsqc, {{8.0, 120.0, 0, 9}}),
      make_list(Experiment::Hnco, {{8.0, 120.0, 176.1, 9}}),
      make_list(Experiment::Hncaco, {{8.0, 120.0, 174.2, 9}, {8.0, 120.0, 176.05, 3}}),
  };
  const Grouping g = group_spin_systems(lists, Tolerances{});
  ASSERT_EQ(g.systems.size(), 1u);
  EXPECT_NEAR(g.systems[0].value[kC], 174.2, 1e-9);
  EXPECT_NEAR(g.systems[0].value[kCm1], 176.075, 1e-9);
  EXPECT_EQ(g.systems[0].count[kCm1], 2);
}

TEST(SpinSystems, GlycineCaWithTheCbSignStaysACa) {
  // Some HNCACB versions give a glycine's CA the sign of the CB peaks.
  auto lists = three_residues();
  for (peaks::Peak& p : lists[3].peaks)
    if (std::fabs(p.position[2] - 45.5) < 0.01 && p.position[0] == 8.5) p.height = -9;
  const Grouping g = group_spin_systems(lists, Tolerances{});
  expect_atoms(g, {8.5, 45.5, NAN, 55.0, 30.05});
}

TEST(SpinSystems, ReportsWhatFitsNoSpinSystem) {
  auto lists = three_residues();
  // An NH2 pair (one 15N, protons 0.7 apart, no carbons), a lone carbon-less peak, and a
  // duplicate of the first peak.
  lists[0].peaks.push_back(make_list(Experiment::Hsqc, {{6.9, 112.0, 0, 3}}).peaks[0]);
  lists[0].peaks.push_back(make_list(Experiment::Hsqc, {{7.6, 112.05, 0, 3}}).peaks[0]);
  lists[0].peaks.push_back(make_list(Experiment::Hsqc, {{9.9, 131.0, 0, 3}}).peaks[0]);
  lists[0].peaks.push_back(make_list(Experiment::Hsqc, {{8.0001, 120.001, 0, 1}}).peaks[0]);
  // A 3D peak far from every root, alone in its place.
  lists[1].peaks.push_back(make_list(Experiment::Hnca, {{10.5, 100.0, 50.0, 1}}).peaks[0]);
  const Grouping g = group_spin_systems(lists, Tolerances{});
  EXPECT_EQ(g.systems.size(), 3u);
  ASSERT_EQ(g.nh2_pairs.size(), 1u);
  EXPECT_EQ(g.empty_roots.size(), 1u);
  EXPECT_EQ(g.duplicates.size(), 1u);
  ASSERT_EQ(g.unjoined.size(), 1u);
  EXPECT_EQ(g.unjoined[0].list, 1);
}

TEST(SpinSystems, AnNh2PairWithCarbonsIsNoSpinSystem) {
  // An asparagine's NH2 (6.9 and 7.6 ppm at 112.4) shows its CB and CA in the CBCA(CO)NH at both
  // protons; a backbone amide at the same 15N with other carbons stays.
  auto lists = three_residues();
  for (double h : {6.9, 7.6}) {
    lists[0].peaks.push_back(make_list(Experiment::Hsqc, {{h, 112.4, 0, 3}}).peaks[0]);
    for (double c : {38.7, 53.5})
      lists[4].peaks.push_back(make_list(Experiment::Cbcaconh, {{h, 112.4, c, 3}}).peaks[0]);
  }
  lists[0].peaks.push_back(make_list(Experiment::Hsqc, {{8.3, 112.4, 0, 3}}).peaks[0]);
  lists[4].peaks.push_back(make_list(Experiment::Cbcaconh, {{8.3, 112.4, 62.0, 3}}).peaks[0]);
  lists[2].peaks.push_back(make_list(Experiment::Hncoca, {{8.3, 112.4, 62.0, 3}}).peaks[0]);
  const Grouping g = group_spin_systems(lists, Tolerances{});
  ASSERT_EQ(g.nh2_pairs.size(), 1u);
  EXPECT_EQ(g.systems.size(), 4u);
  EXPECT_EQ(g.surplus.size(), 4u);
}

TEST(SpinSystems, Nh2GroupsWithPeaksMissedAreNoSpinSystems) {
  // A glutamine's NH2 at 111.0 whose 7.2 proton shows no carbon, and an asparagine's lone proton
  // at 6.6 / 114.0 (its partner missed) showing its CB (38.7) in the HN(CO)CA and CBCA(CO)NH.
  auto lists = three_residues();
  for (double h : {6.8, 7.2, 6.6})
    lists[0].peaks.push_back(
        make_list(Experiment::Hsqc, {{h, h == 6.6 ? 114.0 : 111.0, 0, 3}}).peaks[0]);
  for (double c : {33.8, 29.2})
    lists[4].peaks.push_back(make_list(Experiment::Cbcaconh, {{6.8, 111.0, c, 3}}).peaks[0]);
  lists[2].peaks.push_back(make_list(Experiment::Hncoca, {{6.6, 114.0, 38.7, 3}}).peaks[0]);
  lists[4].peaks.push_back(make_list(Experiment::Cbcaconh, {{6.6, 114.0, 38.7, 3}}).peaks[0]);
  const Grouping g = group_spin_systems(lists, Tolerances{});
  EXPECT_EQ(g.systems.size(), 3u);
  EXPECT_EQ(g.nh2_pairs.size(), 1u);
  EXPECT_EQ(g.nh2_lone.size(), 1u);
}

TEST(SpinSystems, AListReferencedApartIsMovedOntoTheRoots) {
  // Twelve residues; the HNCA was referenced 0.08 ppm (H) and 0.8 ppm (N) off the HSQC, beyond
  // the window: its peaks are moved back by their median deviation and join their own roots.
  std::vector<Row> hsqc, hnca;
  for (int r = 0; r < 12; ++r) {
    const double h = 7.0 + 0.25 * r, n = 105.0 + 2.0 * r;
    hsqc.push_back({h, n, 0, 9});
    hnca.push_back({h + 0.08, n + 0.8, 50.0 + r, 9});
    hnca.push_back({h + 0.08, n + 0.8, 60.0 + r, 4});
  }
  const Grouping g = group_spin_systems(
      {make_list(Experiment::Hsqc, hsqc), make_list(Experiment::Hnca, hnca)}, Tolerances{});
  ASSERT_EQ(g.offset.size(), 2u);
  EXPECT_NEAR(g.offset[1][0], 0.08, 1e-9);
  EXPECT_NEAR(g.offset[1][1], 0.8, 1e-9);
  ASSERT_EQ(g.systems.size(), 12u);
  for (const SpinSystem& s : g.systems) {
    const int r = static_cast<int>(std::lround((g.roots[s.root].h - 7.0) / 0.25));
    EXPECT_NEAR(s.value[kCA], 50.0 + r, 1e-9);
    EXPECT_NEAR(s.value[kCAm1], 60.0 + r, 1e-9);
    EXPECT_NEAR(s.value[kN], 105.0 + 2.0 * r, 1e-9);  // in the roots' referencing
  }
  EXPECT_TRUE(g.unjoined.empty());
}

TEST(SpinSystems, ThreeDPeaksWithoutAnHsqcPeakMakeTheirOwnRoot) {
  auto lists = three_residues();
  lists[0].peaks.erase(lists[0].peaks.begin() + 2);  // the threonine's HSQC peak is missing
  const Grouping g = group_spin_systems(lists, Tolerances{});
  ASSERT_EQ(g.systems.size(), 3u);
  expect_atoms(g, {7.5, 62.0, 69.8, 45.5, NAN});
  EXPECT_TRUE(g.roots.back().from_3d);
}

TEST(SpinSystems, OneAmideIsOneSpinSystemAndALonePeakNone) {
  // The threonine's HSQC peak lies 1.7 windows off its 3D peaks (which make a root of their own):
  // it becomes that root rather than a root without carbons. An HSQC artefact holding a single
  // HNCA peak makes no spin system: with HNCACB and CBCA(CO)NH a residue shows many more.
  auto lists = three_residues();
  lists[0].peaks[2].position[0] += 0.07;
  lists[0].peaks.push_back(make_list(Experiment::Hsqc, {{9.9, 131.0, 0, 3}}).peaks[0]);
  lists[1].peaks.push_back(make_list(Experiment::Hnca, {{9.9, 131.0, 50.0, 3}}).peaks[0]);
  const Grouping g = group_spin_systems(lists, Tolerances{});
  ASSERT_EQ(g.systems.size(), 3u);
  EXPECT_EQ(g.adopted, 1);
  EXPECT_EQ(g.lone, 1);
  for (const SpinSystem& s : g.systems) {
    EXPECT_EQ(g.roots[s.root].ref.list, 0);
    EXPECT_FALSE(g.roots[s.root].from_3d);
  }
  ASSERT_EQ(g.empty_roots.size(), 1u);
  EXPECT_NEAR(g.roots[g.empty_roots[0]].h, 9.9, 1e-9);
}

TEST(SpinSystems, TheHncocaPeakOtherListsShowIsTheCaBefore) {
  // An artefact in the glycine's HN(CO)CA strip, stronger than the true peak, that no other list
  // shows: the CA(i-1) is the peak the HNCA, HNCACB and CBCA(CO)NH show.
  auto lists = three_residues();
  lists[2].peaks.push_back(make_list(Experiment::Hncoca, {{8.5, 109.0, 63.5, 20}}).peaks[0]);
  const Grouping g = group_spin_systems(lists, Tolerances{});
  expect_atoms(g, {8.5, 45.5, NAN, 55.0, 30.05});
}

TEST(SpinSystems, TwoHsqcPeaksAsCloseAsTheScatterGoByStrength) {
  // Two amides within the scatter of H and N: the strong one's HNCA peaks lie a little nearer the
  // weak HSQC peak. An amide is strong or weak in every spectrum: each HSQC peak roots its own.
  const auto lists = std::vector<peaks::PeakList>{
      make_list(Experiment::Hsqc, {{8.000, 120.00, 0, 9}, {8.006, 120.05, 0, 1}}),
      make_list(Experiment::Hnca, {{8.004, 120.03, 58.0, 9},
                                   {8.004, 120.03, 52.0, 5},
                                   {8.002, 120.02, 62.0, 1},
                                   {8.002, 120.02, 45.5, 0.6}}),
  };
  const Grouping g = group_spin_systems(lists, Tolerances{});
  ASSERT_EQ(g.systems.size(), 2u);
  for (const SpinSystem& s : g.systems)
    EXPECT_NEAR(s.value[kCA], g.roots[s.root].h < 8.003 ? 58.0 : 62.0, 1e-9);
}

TEST(SpinSystems, WithoutHsqcTheRootsComeFromThe3dLists) {
  auto lists = three_residues();
  lists.erase(lists.begin());
  const Grouping g = group_spin_systems(lists, Tolerances{});
  EXPECT_EQ(g.systems.size(), 3u);
  expect_atoms(g, {8.5, 45.5, NAN, 55.0, 30.05});
}

// Without an HSQC: an amide the richest 3D list lacks still gets its root from the others, and a
// neighbour's amide 0.6 of a window away (one window would take it in) keeps a root of its own.
TEST(SpinSystems, WithoutHsqcEveryAmideGetsARoot) {
  struct Case {
    const char* what;
    bool drop_threonine_hncacb;
    double neighbour_shift;  // in windows; 0: no neighbour
    std::size_t systems;
  };
  const Case cases[] = {
      {"the richest list lacks an amide", true, 0.0, 5},
      {"a neighbour 0.6 windows away", false, 0.6, 4},
  };
  const Window w = window_of(Tolerances{});
  for (const Case& c : cases) {
    auto lists = three_residues();
    lists.erase(lists.begin());
    if (c.drop_threonine_hncacb) {  // and two amides that only the HNCACB shows
      std::erase_if(lists[2].peaks, [](const peaks::Peak& p) { return p.position[0] == 7.5; });
      for (const peaks::Peak& p :
           make_list(Experiment::Hncacb,
                     {{9.0, 128, 56, 9}, {9.0, 128, 33, -5}, {9.5, 115, 57, 9}, {9.5, 115, 35, -5}})
               .peaks)
        lists[2].peaks.push_back(p);
    }
    if (c.neighbour_shift > 0) {
      const double h = 8.0 + c.neighbour_shift * w.h, n = 120.0 + c.neighbour_shift * w.n;
      for (int l : {0, 2})
        for (const peaks::Peak& p :
             make_list(Experiment::Hnca, {{h, n, 58.0, 9}, {h, n, 40, -5}}).peaks)
          if (l == 2 || p.position[2] > 50) lists[l].peaks.push_back(p);
    }
    const Grouping g = group_spin_systems(lists, Tolerances{});
    EXPECT_EQ(g.systems.size(), c.systems) << c.what;
    expect_atoms(g, {7.5, 62.0, c.drop_threonine_hncacb ? NAN : 69.8, 45.5, NAN});
  }
}

TEST(SpinSystems, AContestedPeakJoinsTheRootThatShowsItsCarbon) {
  // Two roots 0.01 ppm apart in H: the HNCA peak at 58.0 lies nearer root A but only root B's
  // HNCACB shows a 58.0, so it is B's.
  const auto lists = std::vector<peaks::PeakList>{
      make_list(Experiment::Hsqc, {{8.000, 120.0, 0, 9}, {8.012, 120.1, 0, 9}}),
      make_list(Experiment::Hnca, {{8.001, 120.0, 58.0, 9}, {8.000, 120.02, 52.0, 9}}),
      make_list(Experiment::Hncacb, {{8.012, 120.1, 58.0, 9}, {8.0, 120.0, 52.0, 9}}),
  };
  const Grouping g = group_spin_systems(lists, Tolerances{});
  ASSERT_EQ(g.systems.size(), 2u);
  for (const SpinSystem& s : g.systems) {
    const double want = g.roots[s.root].h > 8.005 ? 58.0 : 52.0;
    EXPECT_NEAR(s.value[kCA], want, 1e-9);
  }
  EXPECT_FALSE(g.ambiguous.empty());
}

TEST(SpinSystems, EachRootTakesOneAmideGroupOfAList) {
  // The HNCA lies 0.03 / 0.3 ppm off the HSQC: the group of root A lies nearer root B than B's
  // own group, which is within reach of B only. Joined peak by peak, B took both groups and A
  // none; one group a root, the total distance least, each root gets its own.
  const auto lists = std::vector<peaks::PeakList>{
      make_list(Experiment::Hsqc, {{8.00, 120.0, 0, 9}, {8.04, 120.4, 0, 9}}),
      make_list(Experiment::Hnca, {{8.03, 120.3, 52.0, 9},
                                   {8.03, 120.3, 57.0, 4},
                                   {8.07, 120.7, 61.0, 9},
                                   {8.07, 120.7, 63.0, 4}}),
  };
  const Grouping g = group_spin_systems(lists, Tolerances{});
  ASSERT_EQ(g.systems.size(), 2u);
  for (const SpinSystem& s : g.systems) {
    const bool a = g.roots[s.root].h < 8.02;
    EXPECT_NEAR(s.value[kCA], a ? 52.0 : 61.0, 1e-9);
    EXPECT_NEAR(s.value[kCAm1], a ? 57.0 : 63.0, 1e-9);
  }
  EXPECT_TRUE(g.unjoined.empty());
  EXPECT_TRUE(g.surplus.empty());
}

}  // namespace
}  // namespace xpassign::prepare
