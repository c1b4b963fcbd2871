// Aliased carbons put back by whole spectral widths.
#include "prepare/unfold.h"

#include <gtest/gtest.h>

#include "fixture_lists.h"

namespace xpassign::prepare {
namespace {

using peaks::Experiment;
using testing::make_list;
using testing::Row;

// An HNCA that shows the CA at each amide, a CBCA(CO)NH, and an HNCACB folded into 36..66 ppm
// (width 30): a carbon of the peak's kind (by its sign) another list shows at the amide decides
// first, then the next amide's CBCA(CO)NH showing the CA and a CB as the residue before's, then
// the likeliest CA or CB shift.
TEST(Unfold, AliasedCarbonsBackByWholeWidths) {
  struct Case {
    const char* what;
    Row folded;
    double want;
  };
  const Case cases[] = {
      {"the HNCA's CA at the amide", {8.00, 120.0, 41.0, 10}, 71.0},
      {"inside the window and shown", {8.10, 121.0, 55.0, 10}, 55.0},
      {"a CB at an alanine's shift", {9.00, 130.0, 78.0, -4}, 18.0},
      {"a CB by its sign", {9.10, 131.0, 62.0, -4}, 32.0},
      {"a CA by its sign", {9.20, 132.0, 57.0, 8}, 57.0},
      {"a CA beside a CB-1 of the residue before", {9.30, 134.0, 57.3, 8}, 57.3},
      {"a CB the next amide shows", {9.40, 136.0, 40.5, -4}, 70.5},
  };
  std::vector<Row> hnca, hncacb;
  for (int r = 0; r < 6; ++r) {  // six CA peaks the HNCA shows too: the sign of the CA
    hnca.push_back({7.0 + 0.1 * r, 110.0 + r, 50.0 + r, 5});
    hncacb.push_back({7.0 + 0.1 * r, 110.0 + r, 50.0 + r - 30.0 * (r % 2), 9});
  }
  hnca.push_back({8.00, 120.0, 71.0, 5});
  hnca.push_back({8.10, 121.0, 55.0, 5});
  hnca.push_back({9.30, 134.0, 57.3, 5});
  hnca.push_back({9.40, 136.0, 55.0, 5});
  const std::vector<Row> cbcaconh = {
      {9.30, 134.0, 27.35, 5},  // 57.3 less 30: a CB of the one before
      {6.50, 100.0, 55.0, 5},
      {6.50, 100.0, 70.5, 5},  // the amide after 9.40's
  };
  for (const Case& c : cases) hncacb.push_back(c.folded);
  hncacb.push_back({9.50, 138.0, 31.0, NAN});  // no sign: a CB at 31 or a CA at 61, a guess
  std::vector<peaks::PeakList> lists = {make_list(Experiment::Hnca, hnca),
                                        make_list(Experiment::Hncacb, hncacb),
                                        make_list(Experiment::Cbcaconh, cbcaconh)};
  lists[1].aliased_width = {0, 0, 30.0};
  std::vector<peaks::InputWarning> warnings;
  unfold_aliased(lists, warnings);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const peaks::Peak& p = lists[1].peaks[6 + k];
    EXPECT_DOUBLE_EQ(p.position[2], cases[k].want) << cases[k].what;
    EXPECT_EQ(std::stod(p.position_text[2]), cases[k].want) << cases[k].what;
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].message.find("aliased (spectral width 30.00 ppm): 7 peaks unfolded, 4 by"),
            std::string::npos)
      << warnings[0].message;
  EXPECT_NE(warnings[0].message.find("; 1 left out, two places nearly as likely"),
            std::string::npos)
      << warnings[0].message;
  EXPECT_EQ(lists[1].peaks.size(), 6 + std::size(cases));
  EXPECT_EQ(lists[0].peaks[6].position[2], 71.0);  // the list without aliasing stays
}

}  // namespace
}  // namespace xpassign::prepare
