// The atoms one experiment's peaks give at a root, chosen together.
#include "prepare/role_choice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xpassign::prepare {
namespace {

struct RoleCase {
  const char* what;
  // Each peak holds a shift, an intensity and a sign mark. In these cases the mark is -1 for
  // positive and 1 for negative HNCACB peaks, and 0 throughout for the HNCA.
  std::vector<RolePeak> peaks;
  std::vector<int> atoms;
  double ca_prev, cb_prev;  // what the other experiments gave (NaN: nothing)
  // In the order of peaks, not of atoms.
  std::vector<int> want;    // per peak
};

TEST(RoleChoice, WeighsReferencesSignsStrengthAndTypes) {
  const std::vector<int> hnca = {kCA, kCAm1}, hncacb = {kCA, kCB, kCAm1, kCBm1};
  const RoleCase cases[] = {
      {"CA(i-1) at the HN(CO)CA's shift, though stronger",
       {{55.0, 9, 0}, {58.0, 6, 0}},
       hnca,
       55.05,
       NAN,
       {kCAm1, kCA}},
      {"no other experiment: the stronger is the residue's own",
       {{55.0, 4, 0}, {58.0, 9, 0}},
       hnca,
       NAN,
       NAN,
       {kCAm1, kCA}},
      {"a lone peak is the residue's own", {{58.0, 9, 0}}, hnca, NAN, NAN, {kCA}},
      {"a lone peak at the known CA(i-1) is that", {{58.0, 9, 0}}, hnca, 58.1, NAN, {kCAm1}},
      {"CB(i) and CB(i-1) at one shift: the stronger is CB(i)",
       {{56.0, 9, -1}, {32.05, -6, 1}, {58.0, 4, -1}, {32.0, -2, 1}},
       hncacb,
       58.0,
       32.0,
       {kCA, kCB, kCAm1, kCBm1}},
      {"CA(i) and CA(i-1), CB(i) and CB(i-1) at one shift: all there, the stronger are own",
       {{53.56, 16, -1}, {43.66, -6, 1}, {53.42, 5, -1}, {43.8, -2, 1}},
       hncacb,
       53.6,
       43.9,
       {kCA, kCB, kCAm1, kCBm1}},
      {"signs tell CA from CB", {{63.8, -6, 1}, {58.7, 9, -1}}, hncacb, NAN, NAN, {kCB, kCA}},
      {"a glycine's CA has the CB sign and no CB",
       {{45.2, -9, 1}, {58.0, 4, -1}, {30.0, -2, 1}},
       hncacb,
       58.0,
       30.0,
       {kCA, kCAm1, kCBm1}},
  };
  for (const RoleCase& c : cases) {
    RoleProblem p{c.peaks, c.atoms, {}, 0.4};
    // NaN must not get in as a reference, since it compares false with any shift. Without a value
    // the reference stays empty, and strength, sign and type have to decide.
    if (!std::isnan(c.ca_prev)) p.reference[kCAm1] = {c.ca_prev};
    if (!std::isnan(c.cb_prev)) p.reference[kCBm1] = {c.cb_prev};
    // The whole assignment is compared at once. In the first case the peak at 55.0 is the stronger
    // (9 against 6), yet it lies only 0.05 from the reference 55.05, so it must become kCAm1 and
    // leave kCA to 58.0.
    EXPECT_EQ(choose_roles(p), c.want) << c.what;
  }
}

}  // namespace
}  // namespace xpassign::prepare
