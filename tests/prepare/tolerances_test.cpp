// The --tol text and the estimate of a spread.
#include "prepare/tolerances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

}  // namespace
}  // namespace xpassign::prepare
