// The front of prepare: what it makes of lists as analysis programs write them.
#include "prepare/inputs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "fixture_lists.h"
#include "prepare/spin_common.h"

namespace xpassign::prepare {
namespace {

using peaks::Experiment;
using testing::make_list;

// A list whose peaks give a height, a volume, both or neither: a peak with a volume alone
// takes the list's scale of heights, so that strengths compare within the list.
TEST(Inputs, VolumeAloneTakesTheScaleOfTheHeights) {
  struct Case {
    const char* what;
    std::vector<std::array<double, 2>> height_volume;  // NAN: none
    double scale;
  };
  const Case cases[] = {
      {"heights only", {{1, NAN}, {2, NAN}}, 1.0},
      {"volumes only", {{NAN, 10}, {NAN, 20}}, 1.0},
      {"both everywhere", {{1, 3}, {2, 6}}, 1.0},
      {"volume alone beside five with both",
       {{1, 3}, {2, 6}, {-3, -9}, {4, 12}, {5, 15}, {NAN, 30}},
       1.0 / 3},
      {"volume alone beside heights alone", {{2, NAN}, {4, NAN}, {6, NAN}, {NAN, 40}}, 0.1},
  };
  for (const Case& c : cases) {
    peaks::PeakList list = make_list(Experiment::Hnca, {});
    for (const auto& [h, v] : c.height_volume) {
      peaks::Peak p;
      p.position = {8.0, 120.0, 55.0};
      p.height = h, p.volume = v;
      list.peaks.push_back(p);
    }
    const double scale = volume_scale_of(list);
    EXPECT_NEAR(scale, c.scale, 1e-12) << c.what;
    list.volume_scale = scale;
    const peaks::Peak& last = list.peaks.back();
    if (std::isnan(last.height) && !std::isnan(last.volume)) {
      EXPECT_NEAR(intensity(list, static_cast<int>(list.peaks.size()) - 1), last.volume * c.scale,
                  1e-9)
          << c.what;
    }
  }
}

}  // namespace
}  // namespace xpassign::prepare
