// Crosspeak files and connection rows of the two layouts, as the assignment program reads them.
#include "prepare/layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "formats/connection_table.h"
#include "io/fatal.h"

namespace xpassign::prepare {
namespace {

Grouping two_systems() {
  Grouping g;
  g.showing.fill(2);
  g.roots = {Root{{0, 0}, 8.0, 120.0, false}, Root{{0, 1}, 7.5, 110.0, false}};
  SpinSystem a;
  a.root = 0;
  a.value.fill(NAN);
  a.value[kH] = 8.0, a.value[kN] = 120.0, a.value[kCA] = 52.6, a.value[kCB] = 19.1;
  a.count[kCA] = a.count[kCB] = 2;
  SpinSystem b = a;
  b.root = 1;
  b.value[kH] = 7.5, b.value[kN] = 110.0, b.value[kCA] = 45.3, b.value[kCB] = NAN;
  b.value[kCAm1] = 52.6, b.value[kCBm1] = 19.1;
  b.count[kCB] = 0, b.count[kCAm1] = b.count[kCBm1] = 2;
  g.systems = {a, b};
  return g;
}

TEST(Layout, WholeSpinSystemsInOneDataSetLinkedToThemselves) {
  const Prepared p = lay_out(two_systems(), Layout::Whole, {"MAG", 4.0, {}});
  ASSERT_EQ(p.sets.size(), 1u);
  EXPECT_EQ(
      crosspeak_file_text(p.sets[0], {0.03, 0.3, 0.25}),
      "2 6\n"
      "8.000 120.000 52.600 19.100 9999.0 9999.0 0.0300 0.3000 0.2500 0.2500 0.2500 0.2500 1 A\n"
      "7.500 110.000 45.300 9999.0 52.600 19.100 0.0300 0.3000 0.2500 0.2500 0.2500 0.2500 1 G\n");
  // CA(i-1) of residue r agrees with CA of r - 1, read from either end.
  EXPECT_EQ(connection_table_text(p.connections),
            "4\n1 1 5 3 -1\n1 1 3 5 1\n1 1 6 4 -1\n1 1 4 6 1\n");
}

// 999 records fit the result file's four-character crosspeak field; 1000 are refused.
TEST(Layout, AtMost999RecordsPerDataSet) {
  for (const std::size_t n : {std::size_t{999}, std::size_t{1000}}) {
    Grouping g = two_systems();
    g.systems.resize(n, g.systems[0]);
    g.roots.resize(n, g.roots[0]);
    for (std::size_t k = 0; k < n; ++k) g.systems[k].root = static_cast<int>(k);
    if (n == 999) {
      EXPECT_EQ(lay_out(g, Layout::Whole, {"MAG", 4.0, {}}).sets[0].records.size(), 999u);
      continue;
    }
    try {
      lay_out(g, Layout::Whole, {"MAG", 4.0, {}});
      ADD_FAILURE() << "1000 records laid out";
    } catch (const FatalError& e) {
      EXPECT_NE(e.line.find("data set 1 would hold 1000 spin systems"), std::string::npos)
          << e.line;
    }
  }
}

TEST(Layout, SplitPutsOwnAndPreviousCarbonsInTwoDataSets) {
  const Prepared p = lay_out(two_systems(), Layout::Split, {"MAG", 4.0, {}});
  ASSERT_EQ(p.sets.size(), 2u);
  EXPECT_EQ(crosspeak_file_text(p.sets[1], {0.03, 0.3, 0.25}),
            "2 4\n"
            "8.000 120.000 9999.0 9999.0 0.0300 0.3000 0.2500 0.2500 1 A\n"
            "7.500 110.000 52.600 19.100 0.0300 0.3000 0.2500 0.2500 1 G\n");
  EXPECT_EQ(connection_table_text(p.connections),
            "4\n1 2 1 1 0\n1 2 2 2 0\n1 2 3 3 1\n1 2 4 4 1\n");
}

TEST(Layout, LabelsFitTheCoreAndPreAssignByNumber) {
  Grouping g = two_systems();
  for (int a = kCA; a < kAtomCount; ++a) g.systems[0].value[a] = NAN;  // no carbons at all
  // Every type but proline: 19 letters; with every residue type in the sequence the label still
  // stays within the 20 characters the program reads.
  const std::string all = "ACDEFGHIKLMNPQRSTVWY";
  Prepared p = lay_out(g, Layout::Whole, {all, 4.0, {}});
  EXPECT_EQ(p.sets[0].records[0].label, "ACDEFGHIKLMNQRSTVWY");
  // A residue known in advance: its code and number.
  p = lay_out(g, Layout::Whole, {all, 4.0, {0, 6}});
  EXPECT_EQ(p.sets[0].records[1].label, "G6");
  EXPECT_EQ(p.pre_assigned, 1);
}

TEST(Layout, ALabelNoTypeFitsIsWidenedNeverEmpty) {
  Grouping g = two_systems();
  g.systems[0].value[kCA] = 120.0;  // fits nothing, even at twice the deviations
  const Prepared p = lay_out(g, Layout::Whole, {"MAGP", 4.0, {}});
  EXPECT_EQ(p.sets[0].records[0].label, "AGM");
  EXPECT_EQ(p.widened_labels, 1);
  EXPECT_EQ(lay_out(g, Layout::Whole, {"PP", 4.0, {}}).sets[0].records[0].label, "-");
}

}  // namespace
}  // namespace xpassign::prepare
