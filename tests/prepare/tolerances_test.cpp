// The --tol text and the estimate of a spread.
#include "prepare/tolerances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fixture_lists.h"

namespace xpassign::prepare {
namespace {

struct TolCase {
  const char* text;
  bool ok;
  double h, n, c;  // NaN: not given
};

TEST(Tolerances, ParsesNucleusValuePairs) {
  const TolCase cases[] = {
      {"H=0.03,N=0.3,C=0.3", true, 0.03, 0.3, 0.3},
      {"C=0.25", true, NAN, NAN, 0.25},
      {"n=0.5,h=0.02", true, 0.02, 0.5, NAN},
      {"H=.04", true, 0.04, NAN, NAN},
      {"", false, 0, 0, 0},
      {"H=0.03,", false, 0, 0, 0},
      {"H0.03", false, 0, 0, 0},
      {"X=0.3", false, 0, 0, 0},
      {"H=-0.03", false, 0, 0, 0},
      {"H=0", false, 0, 0, 0},
      {"H=1e-2", false, 0, 0, 0},
      {"H=0.03 ", false, 0, 0, 0},
      {"N=nan", false, 0, 0, 0},
      {"C=100", false, 0, 0, 0},
  };
  for (const TolCase& c : cases) {
    GivenTolerances t;
    std::string message;
    ASSERT_EQ(parse_tolerances(c.text, t, message), c.ok) << "'" << c.text << "'";
    if (!c.ok) {
      EXPECT_FALSE(message.empty());
      continue;
    }
    const double want[] = {c.h, c.n, c.c};
    const std::optional<double>* got[] = {&t.h, &t.n, &t.c};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(got[k]->has_value(), !std::isnan(want[k])) << c.text;
      if (got[k]->has_value()) {
        EXPECT_DOUBLE_EQ(**got[k], want[k]) << c.text;
      }
    }
  }
}

TEST(Tolerances, RobustSpreadIgnoresStrayValues) {
  std::mt19937 random(7);
  std::normal_distribution<double> scatter(0.0, 0.1);
  std::vector<double> values;
  for (int i = 0; i < 2000; ++i) values.push_back(scatter(random));
  for (int i = 0; i < 100; ++i) values.push_back(5.0);  // stray pairs far off
  EXPECT_NEAR(robust_sd(values), 0.1, 0.012);
  EXPECT_TRUE(std::isnan(robust_sd({})));
}

TEST(Tolerances, CarbonEstimateIsThreeSpreadsOfOnePeak) {
  std::mt19937 random(3);
  std::normal_distribution<double> scatter(0.0, 0.2 * std::sqrt(2.0));  // differences of two peaks
  std::vector<double> differences;
  for (int i = 0; i < 4000; ++i) differences.push_back(scatter(random));
  ToleranceChoice choice;
  estimate_carbon(differences, {}, choice);
  EXPECT_NEAR(choice.tol.c, 0.6, 0.05);
  EXPECT_NE(choice.how[2].find("estimated"), std::string::npos);
  GivenTolerances given;
  given.c = 0.25;
  estimate_carbon(differences, given, choice);
  EXPECT_EQ(choice.tol.c, 0.25);
  EXPECT_EQ(choice.how[2], "given");
}

// Forty well separated amides, an HSQC and an HNCA whose peaks lie off their HSQC peak by normal
// scatter (sd H, N), except a share `copied` placed on it exactly and a share `far` off by 4 sd.
std::vector<peaks::PeakList> scattered_lists(double sd_h, double sd_n, double copied, double far) {
  std::mt19937 random(11);
  std::normal_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  std::vector<testing::Row> hsqc, hnca;
  for (int r = 0; r < 40; ++r) {
    const double h = 7.0 + 0.15 * (r % 20), n = 105.0 + 12.0 * (r / 20) + 0.3 * r;
    hsqc.push_back({h, n, 0, 9});
    const double u = share(random);
    double dh = sd_h * unit(random), dn = sd_n * unit(random);
    if (u < copied) dh = dn = 0.0;
    if (u > 1.0 - far) dh = 4.0 * sd_h, dn = 4.0 * sd_n;
    hnca.push_back({h + dh, n + dn, 50.0 + 0.2 * r, 9});
    hnca.push_back({h + dh, n + dn, 60.0 + 0.2 * r, 4});
  }
  return {testing::make_list(peaks::Experiment::Hsqc, hsqc),
          testing::make_list(peaks::Experiment::Hnca, hnca)};
}

TEST(Tolerances, AmideEstimateIsNotFooledByCopiedPositions) {
  struct Case {
    double sd_h, sd_n, copied;
    double low_h, high_h;  // the H tolerance expected
    const char* how;       // a part of the H explanation
  };
  const Case cases[] = {
      {0.012, 0.12, 0.0, 0.012, 0.026, "estimated from"},
      {0.012, 0.12, 0.7, 0.012, 0.026, "copied"},  // the spread of the others
      {0.012, 0.12, 1.0, 0.01, 0.01, "floor"},     // none scatter: the floor of real scatter
      {0.001, 0.01, 0.0, 0.01, 0.01, "floor"},
  };
  for (const Case& c : cases) {
    ToleranceChoice choice;
    estimate_amide(scattered_lists(c.sd_h, c.sd_n, c.copied, 0.0), {}, choice);
    EXPECT_GE(choice.tol.h, c.low_h - 1e-12) << c.copied;
    EXPECT_LE(choice.tol.h, c.high_h + 1e-12) << c.copied;
    EXPECT_GE(choice.tol.n, 0.1 - 1e-12);
    EXPECT_NE(choice.how[0].find(c.how), std::string::npos) << choice.how[0];
  }
}

TEST(Tolerances, WidenedWhenManyPeaksJoinNoRoot) {
  // A fifth of the HNCA's amides lie 4 spreads off: at the estimate they join no root.
  const auto lists = scattered_lists(0.012, 0.12, 0.0, 0.25);
  ToleranceChoice choice;
  estimate_amide(lists, {}, choice);
  const double first = choice.tol.h;
  const Grouping g = group_with_widening(lists, {}, choice);
  EXPECT_GT(choice.tol.h, first);
  EXPECT_NE(choice.how[0].find("widened"), std::string::npos) << choice.how[0];
  EXPECT_LE(g.unjoined.size(), 4u);
  GivenTolerances given;  // given tolerances are kept as they are
  given.h = 0.02, given.n = 0.2;
  ToleranceChoice kept;
  kept.tol = {0.02, 0.2, 0.3};
  group_with_widening(lists, given, kept);
  EXPECT_EQ(kept.tol.h, 0.02);
}

}  // namespace
}  // namespace xpassign::prepare
