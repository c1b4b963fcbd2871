// Which residue types a spin system's carbon shifts allow, and the crosspeak labels made from them.
#pragma once

#include <array>
#include <string>

namespace xpassign::prepare {

// Typical shifts of one residue type: mean and standard deviation of CA, CB and C' (ppm).
struct TypeShifts {
  char code;
  double ca, ca_sd, cb, cb_sd, c, c_sd;  // cb is NaN for glycine, which has no CB
};

const std::array<TypeShifts, 20>& type_shifts();

// The carbons of one residue as a spin system shows them; NaN where a shift is absent.
struct Carbons {
  double ca, cb, c;
};

bool has_any(const Carbons& carbons);

// Does residue type t fit the carbons within z standard deviations? Glycine fits only without a
// CB; an absent shift rules nothing out.
bool fits(const TypeShifts& t, const Carbons& carbons, double z);

// The one-letter codes (alphabetical) of the types that fit; all twenty when nothing is known.
std::string fitting_codes(const Carbons& carbons, double z);

// How well the carbons fit the type that fits them best: the largest of the types' smallest
// margins, in standard deviations (higher is better). Used to tell a CA from a CB.
double best_fit_score(const Carbons& carbons);

}  // namespace xpassign::prepare
