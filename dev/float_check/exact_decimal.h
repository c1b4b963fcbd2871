// The exact decimal value of a float, by big-integer arithmetic in base 10^9, and what the two
// writers and the reader must make of it, derived from those digits alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xpassign::float_check {

// A non-negative exact decimal: the integer `digits` (no leading zeros; empty for zero) times
// 10^-point.
struct Decimal {
  std::string digits;
  int point = 0;
};

// m x 2^e exactly, for m below 2^26 and e from -150 to 104.
Decimal exact_decimal(std::uint32_t m, int e);

// The magnitude of a finite float (its sign bit ignored).
Decimal exact_magnitude(std::uint32_t bits);

// round(value x 10^places), halves away from zero, as decimal digits ("0" for zero).
std::string rounded_scaled(const Decimal& d, int places);

// What the free-form writer must give for the float with these bits: its blanks or minus sign and
// the number in fixed or scientific notation.
std::string free_form_reference(std::uint32_t bits);

// What the fixed-field writer must give for the float in a field of width 8 with one decimal.
std::string fixed_8_1_reference(std::uint32_t bits);

// -1, 0 or 1 as a < b, a == b, a > b.
int compare(const Decimal& a, const Decimal& b);

// A decimal text (optional sign, digits with an optional point, an optional exponent E or D)
// converted to the nearest float, ties to even, by exact comparison with the midpoints between
// floats. `hint` is a float near the value, from any conversion.
float correctly_rounded(std::string_view text, float hint);

}  // namespace xpassign::float_check
