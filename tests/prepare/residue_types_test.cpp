// Residue-type labels from carbon shifts, on shifts typical of known residues.
#include "prepare/residue_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "prepare/layout.h"

namespace xpassign::prepare {
namespace {

struct FitCase {
  const char* what;
  Carbons carbons;
  const char* must_hold;
  const char* must_lack;
};

TEST(ResidueTypes, FittingCodesOnKnownShifts) {
  const FitCase cases[] = {
      {"alanine", {52.6, 19.1, 177.9}, "A", "GSTDN"},
      {"serine", {58.4, 63.9, NAN}, "S", "AGDV"},
      {"threonine", {62.1, 69.9, NAN}, "T", "SAG"},
      {"glycine: CA alone", {45.2, NAN, NAN}, "G", "TVI"},
      {"a CB rules glycine out", {45.2, 30.0, NAN}, "", "G"},
      {"aromatic or aspartate-like CB", {56.0, 39.5, NAN}, "DFNYL", "AGST"},
      {"nothing known allows every type", {NAN, NAN, NAN}, "ACDEFGHIKLMNPQRSTVWY", ""},
  };
  for (const FitCase& c : cases) {
    const std::string codes = fitting_codes(c.carbons, 4.0);
    for (const char* p = c.must_hold; *p; ++p)
      EXPECT_NE(codes.find(*p), std::string::npos) << c.what << ": " << codes;
    for (const char* p = c.must_lack; *p; ++p)
      EXPECT_EQ(codes.find(*p), std::string::npos) << c.what << ": " << codes;
  }
  EXPECT_EQ(fitting_codes({NAN, NAN, NAN}, 4.0).size(), 20u);
}

TEST(ResidueTypes, StatisticsTellCaFromCb) {
  // A serine's CA 58 and CB 64 read as such score better than the other way round.
  EXPECT_GT(best_fit_score({58.3, 63.8, NAN}), best_fit_score({63.8, 58.3, NAN}));
  EXPECT_GT(best_fit_score({45.3, NAN, NAN}), best_fit_score({NAN, 45.3, NAN}) - 1.0);
}

SpinSystem system_of(double ca, double cb, double ca_prev, double cb_prev, int peaks_each = 2) {
  SpinSystem s;
  s.value.fill(NAN);
  s.value[kCA] = ca, s.value[kCB] = cb, s.value[kCAm1] = ca_prev, s.value[kCBm1] = cb_prev;
  for (int a = kCA; a < kAtomCount; ++a) s.count[a] = std::isnan(s.value[a]) ? 0 : peaks_each;
  return s;
}

struct LabelCase {
  const char* what;
  SpinSystem system;
  const char* sequence;
  const char* label;
};

TEST(ResidueTypes, LabelsNameTheResiduesAFittingPredecessorAllows) {
  std::array<int, kAtomCount> showing{};
  showing.fill(2);
  const LabelCase cases[] = {
      // A serine after a glycine: of MASGS only the serine 5 follows a glycine.
      {"serine after glycine", system_of(58.4, 62.5, 44.8, NAN), "MASGS", "S"},
      {"predecessor decides", system_of(58.4, 62.5, 44.8, NAN), "MASKS", ""},
      // Without carbons of the residue before, every serine or threonine of the sequence.
      {"no predecessor carbons", system_of(60.0, 66.5, NAN, NAN), "MGSAGT", "ST"},
      // Proline has no amide H: never in a label, although it fits.
      {"proline left out", system_of(63.3, 31.9, NAN, NAN), "APKV", "KV"},
      // Residue 1 has no predecessor: it qualifies only without carbons of one.
      {"first residue", system_of(52.6, 19.1, NAN, NAN), "AK", "A"},
      {"first residue with predecessor carbons", system_of(52.6, 19.1, 62.1, 69.9), "AK", ""},
  };
  for (const LabelCase& c : cases)
    EXPECT_EQ(label_for(c.system, c.sequence, 4.0, showing), c.label) << c.what;
}

TEST(ResidueTypes, ALoneStrayCarbonDoesNotRuleOutTheTrueType) {
  std::array<int, kAtomCount> showing{};
  showing.fill(2);
  // A lysine whose CA came from one peak only, at a threonine's CA: the stray CA may be left out.
  SpinSystem s = system_of(66.0, 32.8, NAN, NAN);
  s.count[kCA] = 1;
  EXPECT_NE(label_for(s, "MKT", 4.0, showing).find('K'), std::string::npos);
  // Seen in two peaks it is no stray, and the lysine stays out.
  s.count[kCA] = 2;
  EXPECT_EQ(label_for(s, "MKT", 4.0, showing).find('K'), std::string::npos);
  // Nor when only one experiment could show that atom.
  s.count[kCA] = 1;
  showing[kCA] = 1;
  EXPECT_EQ(label_for(s, "MKT", 4.0, showing).find('K'), std::string::npos);
}

}  // namespace
}  // namespace xpassign::prepare
