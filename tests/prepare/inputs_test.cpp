// The front of prepare: what it makes of lists as analysis programs write them.
#include "prepare/inputs.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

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

// A project's file with two peak lists of its HNCA (and an empty third): the one with more peaks
// is kept, the other left out with a warning; the lists of other experiments stay.
TEST(Inputs, OneListPerExperimentOfAProjectFile) {
  auto frame = [](const std::string& name, const std::string& dims, const std::string& rows) {
    return "save_" + name + "\n_nef_nmr_spectrum.sf_category nef_nmr_spectrum\n" +
           "_nef_nmr_spectrum.experiment_type " + (dims.size() > 12 ? "HNCA" : "HSQC") +
           "\nloop_ _nef_spectrum_dimension.dimension_id _nef_spectrum_dimension.axis_code\n" +
           dims + "\nstop_\nloop_ _nef_peak.peak_id _nef_peak.position_1 _nef_peak.position_2" +
           (dims.size() > 12 ? " _nef_peak.position_3" : "") + "\n" + rows + "\nstop_\nsave_\n";
  };
  const std::string hnca = "1 1H 2 15N 3 13C", hsqc = "1 1H 2 15N";
  const std::string text =
      "data_p\nsave_m\n_nef_molecular_system.sf_category nef_molecular_system\nloop_ "
      "_nef_sequence.chain_code _nef_sequence.sequence_code _nef_sequence.residue_name\n"
      "A 1 MET A 2 GLY\nstop_\nsave_\n" +
      frame("hsqc", hsqc, "1 8.1 110.0") + frame("first", hnca, "1 8.1 110.0 45.0") +
      frame("repicked", hnca, "1 8.1 110.0 45.0\n2 8.1 110.0 55.0") + frame("empty", hnca, "");
  const std::string path = ::testing::TempDir() + "project.nef";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  PrepareRequest request;
  request.nef = path;
  const Inputs in = load_inputs(request);
  ASSERT_EQ(in.lists.size(), 2u);
  EXPECT_EQ(in.lists[0].name, "hsqc");
  EXPECT_EQ(in.lists[1].name, "repicked");
  EXPECT_EQ(in.framed.size(), 2u);
  int left_out = 0;
  for (const peaks::InputWarning& w : in.warnings)
    left_out += w.message.find("list 'first' (HNCA, 1 peaks) is left out: list 'repicked'") !=
                std::string::npos;
  EXPECT_EQ(left_out, 1);
}

}  // namespace
}  // namespace xpassign::prepare
