// What classification knows of the lists' peaks: the CB sign and the ridges artefacts make.
#include "prepare/classify.h"

#include <gtest/gtest.h>

#include "fixture_lists.h"

namespace xpassign::prepare {
namespace {

using peaks::Experiment;

TEST(PeakTraits, ACarbonManyStripsShareIsARidge) {
  // Forty strips with their CA and CA(i-1) spread over 45-65 ppm; ten of them also hold a weak
  // peak at 41.0 ppm (a ridge), two at 52.31 and 52.33 share a carbon by chance.
  std::vector<testing::Row> rows;
  for (int r = 0; r < 40; ++r) {
    const double h = 7.0 + 0.05 * r, n = 105.0 + 0.5 * r;
    rows.push_back({h, n, 45.0 + 0.5 * r, 9});
    rows.push_back({h, n, 45.25 + 0.5 * r, 4});
    if (r % 4 == 0) rows.push_back({h, n, 41.0 + 0.01 * (r % 3), 1});
  }
  rows.push_back({9.0, 130.0, 52.31, 5});
  rows.push_back({9.1, 131.0, 52.33, 5});
  const PeakTraits t = peak_traits({testing::make_list(Experiment::Hnca, rows)});
  ASSERT_EQ(t.on_ridge.size(), 1u);
  int ridge = 0;
  for (std::size_t p = 0; p < rows.size(); ++p) {
    EXPECT_EQ(t.on_ridge[0][p] != 0, rows[p].c < 42.0) << rows[p].c;
    ridge += t.on_ridge[0][p];
  }
  EXPECT_EQ(ridge, 10);
  EXPECT_EQ(t.cb_sign[0], 0);  // an HNCA has no CB sign
}

}  // namespace
}  // namespace xpassign::prepare
