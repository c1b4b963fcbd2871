// Warnings and errors that blame the list whose values do not fit its experiment.
#include "prepare/list_checks.h"

#include <gtest/gtest.h>

#include "fixture_lists.h"

namespace xpassign::prepare {
namespace {

using peaks::Experiment;
using testing::make_list;
using testing::Row;

// Thirty amides with a CA near 56 and, in the HNCACB, a CB near 30 of the opposite sign.
std::vector<Row> rows_of(Experiment e, double scale_h = 1.0, double fold_c = 0.0) {
  std::vector<Row> rows;
  for (int r = 0; r < 30; ++r) {
    // r runs from 0 to 29, so H covers 7.0 to 9.9 ppm and N 105 to 134 ppm. With scale_h at 600
    // the same H values become 4200 to 5940, far above any proton shift in ppm.
    const double h = (7.0 + 0.1 * r) * scale_h, n = 105.0 + r;
    rows.push_back({h, n, 52.0 + 0.3 * r, 9});
    // The HNCACB gets a second row per amide, 60 rows in place of 30. CB runs from 25.0 to 36.6
    // ppm; with fold_c at 20 it runs from 5.0 to 16.6, and the first eight values (r = 0 to 7)
    // fall below 8 ppm.
    if (e == Experiment::Hncacb) rows.push_back({h, n, 25.0 + 0.4 * r - fold_c, -5});
  }
  return rows;
}

struct CheckCase {
  const char* what;
  std::vector<peaks::PeakList> lists;
  const char* warning;  // a part of one warning; "" for none of these
};

TEST(ListChecks, BlameTheListThatDoesNotFit) {
  peaks::PeakList unsigned_hncacb = make_list(Experiment::Hncacb, rows_of(Experiment::Hncacb));
  for (auto& p : unsigned_hncacb.peaks) p.height = std::fabs(p.height);
  peaks::PeakList volumes = make_list(Experiment::Hncacb, rows_of(Experiment::Hncacb));
  for (auto& p : volumes.peaks) std::swap(p.height, p.volume);  // volumes, no heights
  peaks::PeakList swapped = make_list(Experiment::Hnca, rows_of(Experiment::Hnca));
  // Only the declared order changes, not the positions: the column now marked N still holds 7.0 to
  // 9.9, and the one marked H holds 105 to 134.
  swapped.nucleus = {peaks::Nucleus::N, peaks::Nucleus::H, peaks::Nucleus::C};
  const CheckCase cases[] = {
      {"lists that fit", {make_list(Experiment::Hncacb, rows_of(Experiment::Hncacb))}, ""},
      {"H in Hz", {make_list(Experiment::Hnca, rows_of(Experiment::Hnca, 600.0))}, "in Hz"},
      {"nuclei in the wrong order", {swapped}, "--peaks hnca:HNC=FILE"},
      {"CB folded below 8 ppm",
       {make_list(Experiment::Hncacb, rows_of(Experiment::Hncacb, 1.0, 20.0))},
       "folded"},
      {"an HNCA given as HNCACB",
       {make_list(Experiment::Hncacb, rows_of(Experiment::Hnca))},
       "look like an HNCA"},
      {"CB peaks in an HNCA",
       {make_list(Experiment::Hnca, rows_of(Experiment::Hncacb))},
       "is it an HNCACB"},
      {"no negative intensity", {unsigned_hncacb}, "none of its intensities is negative"},
      {"volumes keep the sign", {volumes}, ""},
      {"no CB experiment",
       {make_list(Experiment::Hnca, rows_of(Experiment::Hnca))},
       "no experiment shows CB"},
  };
  for (const CheckCase& c : cases) {
    std::vector<peaks::InputWarning> warnings;
    check_lists(c.lists, warnings);
    std::string all;
    for (const auto& w : warnings) all += w.message + "\n";
    // An empty warning forbids only messages that contain "list '", so a message that blames no
    // list may still be given.
    if (*c.warning == 0) {
      EXPECT_EQ(all.find("list '"), std::string::npos) << c.what << ": " << all;
    } else {
      EXPECT_NE(all.find(c.warning), std::string::npos) << c.what << ": " << all;
    }
  }
}

TEST(ListChecks, NoSpinSystemNamesTheListInHz) {
  const std::vector<peaks::PeakList> lists = {
      make_list(Experiment::Hsqc, rows_of(Experiment::Hsqc)),
      make_list(Experiment::Hnca, rows_of(Experiment::Hnca, 600.0))};
  // The error is returned, not thrown, so its file and text can be read directly. Only the second
  // list has H scaled by 600, so the blame must fall on lists[1].
  const FatalError e = no_spin_system(lists);
  EXPECT_EQ(e.file, lists[1].file);
  EXPECT_NE(std::string(e.what()).find("in Hz"), std::string::npos) << e.what();
}

}  // namespace
}  // namespace xpassign::prepare
