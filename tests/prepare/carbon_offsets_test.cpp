// Carbon referencing between lists, from the carbons two lists give one atom of a spin system.
#include "prepare/carbon_offsets.h"

#include <gtest/gtest.h>

#include "fixture_lists.h"

namespace xpassign::prepare {
namespace {

using peaks::Experiment;
using testing::make_list;
using testing::Row;

// Twelve amides seen in an HNCA, an HN(CO)CA and an HNCACB; the HN(CO)CA and HNCACB carbons
// referenced apart by the offsets of each case (and a little scatter): the HNCA is the reference.
TEST(CarbonOffsets, ListsReferencedApartMoveOntoTheHnca) {
  struct Case {
    const char* what;
    double hncoca, hncacb;  // ppm added to their carbons
    std::vector<bool> moved;
  };
  const Case cases[] = {
      {"apart", 0.30, -0.20, {false, true, true}},
      {"within scatter", 0.02, -0.03, {false, false, false}},
  };
  for (const Case& c : cases) {
    std::vector<Row> hnca, hncoca, hncacb;
    for (int r = 0; r < 12; ++r) {
      const double h = 7.0 + 0.2 * r, n = 105.0 + 2.0 * r, ca = 52.0 + r, prev = 60.0 - 0.5 * r;
      const double e = 0.01 * ((r % 3) - 1);
      hnca.push_back({h, n, ca, 9});
      hnca.push_back({h, n, prev, 4});
      hncoca.push_back({h, n, prev + c.hncoca + e, 9});
      hncacb.push_back({h, n, ca + c.hncacb - e, 9});
      hncacb.push_back({h, n, 30.0 + r, -5});
      hncacb.push_back({h, n, prev + c.hncacb + e, 4});
    }
    std::vector<peaks::PeakList> lists = {make_list(Experiment::Hnca, hnca),
                                          make_list(Experiment::Hncoca, hncoca),
                                          make_list(Experiment::Hncacb, hncacb)};
    const Tolerances tol{0.03, 0.3, 0.5};
    const CarbonOffsets o = carbon_offsets(lists, group_spin_systems(lists, tol));
    EXPECT_EQ(o.reference, 0) << c.what;
    EXPECT_NEAR(o.offset[1], c.hncoca, 0.015) << c.what;
    EXPECT_NEAR(o.offset[2], c.hncacb, 0.015) << c.what;
    std::vector<peaks::InputWarning> warnings;
    const std::vector<peaks::PeakList> before = lists;
    EXPECT_EQ(apply_carbon_offsets(o, lists, warnings), c.moved[1] || c.moved[2]) << c.what;
    for (int l = 0; l < 3; ++l) {
      const double shift = before[l].peaks[0].position[2] - lists[l].peaks[0].position[2];
      EXPECT_NEAR(shift, c.moved[l] ? o.offset[l] : 0.0, 1e-9) << c.what << " list " << l;
    }
    EXPECT_EQ(warnings.size(), std::size_t{c.moved[1]} + c.moved[2]) << c.what;
  }
}

}  // namespace
}  // namespace xpassign::prepare
