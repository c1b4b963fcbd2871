#include "prepare/residue_types.h"

#include <algorithm>
#include <cmath>

namespace xpassign::prepare {

// Means and standard deviations of the BioMagResBank (BMRB) statistics over all deposited
// protein entries for the 20 common amino acids ("Statistics calculated for selected chemical
// shifts from atoms in the 20 common amino acids", BMRB, University of Wisconsin-Madison).
// Cysteine mixes the reduced and the oxidized form, hence its wide CB.
const std::array<TypeShifts, 20>& type_shifts() {
  static const std::array<TypeShifts, 20> table = {{
      {'A', 53.13, 1.98, 19.03, 1.83, 177.74, 2.13}, {'C', 58.01, 3.37, 33.29, 6.46, 174.94, 2.06},
      {'D', 54.69, 2.04, 40.88, 1.62, 176.39, 1.75}, {'E', 57.36, 2.08, 30.00, 1.73, 176.89, 1.96},
      {'F', 58.12, 2.57, 39.98, 2.09, 175.48, 1.99}, {'G', 45.36, 1.30, NAN, 0.0, 173.87, 1.88},
      {'H', 56.52, 2.31, 30.23, 2.07, 175.24, 2.05}, {'I', 61.64, 2.68, 38.61, 2.01, 175.88, 1.94},
      {'K', 56.98, 2.17, 32.78, 1.76, 176.64, 1.96}, {'L', 55.67, 2.12, 42.27, 1.87, 177.01, 1.96},
      {'M', 56.12, 2.22, 32.98, 2.24, 176.22, 2.10}, {'N', 53.54, 1.88, 38.69, 1.69, 175.26, 1.93},
      {'P', 63.33, 1.52, 31.85, 1.21, 176.74, 1.53}, {'Q', 56.60, 2.13, 29.19, 1.83, 176.36, 1.97},
      {'R', 56.79, 2.31, 30.69, 1.81, 176.40, 2.00}, {'S', 58.71, 2.06, 63.80, 1.49, 174.63, 1.73},
      {'T', 62.24, 2.59, 69.71, 1.68, 174.58, 1.76}, {'V', 62.51, 2.89, 32.70, 1.81, 175.64, 1.94},
      {'W', 57.69, 2.47, 30.12, 2.05, 176.18, 2.00}, {'Y', 58.16, 2.52, 39.31, 2.15, 175.45, 1.96},
  }};
  return table;
}

bool has_any(const Carbons& carbons) {
  return !std::isnan(carbons.ca) || !std::isnan(carbons.cb) || !std::isnan(carbons.c);
}

namespace {

// The smallest margin (z minus the deviation in standard deviations) over the shifts present;
// -infinity when the type cannot hold a shift that is present.
double margin(const TypeShifts& t, const Carbons& carbons, double z) {
  double worst = INFINITY;
  auto take = [&](double value, double mean, double sd) {
    if (std::isnan(value)) return;
    if (std::isnan(mean)) {
      worst = -INFINITY;
      return;
    }
    worst = std::min(worst, z - std::fabs(value - mean) / sd);
  };
  take(carbons.ca, t.ca, t.ca_sd);
  take(carbons.cb, t.cb, t.cb_sd);
  take(carbons.c, t.c, t.c_sd);
  return worst;
}

}  // namespace

bool fits(const TypeShifts& t, const Carbons& carbons, double z) {
  return margin(t, carbons, z) >= 0.0;
}

std::string fitting_codes(const Carbons& carbons, double z) {
  std::string codes;
  for (const TypeShifts& t : type_shifts())
    if (fits(t, carbons, z)) codes += t.code;
  return codes;
}

double best_fit_score(const Carbons& carbons) {
  double best = -INFINITY;
  for (const TypeShifts& t : type_shifts()) best = std::max(best, margin(t, carbons, 0.0));
  return best;
}

}  // namespace xpassign::prepare
