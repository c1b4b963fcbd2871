/*
 * Checks how numbers and text are turned into output lines, how real numbers are read back, and
 * how lines reach a file. Hand-written tables pin down single rules, while a slow path works out
 * the expected text from the full decimal expansion: exact_decimal gives the digits, round_digits
 * cuts them, and the two reference functions lay them out for a large sample of floats. The reader
 * is held against std::from_chars instead. The channel tests work in a temporary directory made
 * for each test and turn a FatalError into text that can be compared.
 */
#include "io/number_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/channel.h"
#include "io/fatal.h"

namespace xpassign {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Negating it only flips the sign bit; the tables expect the same text for both signs.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The next float above x, used to step just over a rounding or notation boundary.
float up(float x) {
  return std::nextafter(x, kInf);
}
float down(float x) {
  return std::nextafter(x, -kInf);
}

// Starts from an empty string, so the result is exactly what was appended, leading blanks
// included.
std::string free_form(float x) {
  std::string s;
  append_free_form_real(s, x);
  return s;
}

// Returns the field alone: the bar in front is cut off again before the comparison.
std::string real_field(float x, int width, int decimals) {
  std::string s = "|";  // what is already on the line stays
  add_real_field(s, x, width, decimals);
  return s.substr(1);
}

// ---- Free-form records ----

struct Item {
  // Tells which one of t, i and r holds the value; the other two stay at their defaults.
  enum Kind { text, integer, real } kind;
  std::string_view t;
  std::int32_t i = 0;
  float r = 0;
};
// Keeps only a view, so the characters must outlive the item. The cases pass string literals,
// which do.
Item T(std::string_view t) {
  return {Item::text, t};
}
Item I(std::int32_t i) {
  return {Item::integer, {}, i};
}
Item R(float r) {
  return {Item::real, {}, 0, r};
}

// The line opens with one blank. A number brings its own blank plus a place for the sign, so 7
// adds two blanks and the digit, and -4 adds " -4". Text directly after text gets no separator,
// but text after a number gets one blank: 7, x, y gives "   7 xy". Empty text follows the same
// rule, which is why the last case ends in a blank.
TEST(FreeFormRecord, ItemsAreSeparatedByTheirKinds) {
  struct Case {
    std::vector<Item> items;
    std::string line;
  };
  const Case cases[] = {
      {{}, " "},
      {{T("run number "), I(1)}, " run number   1"},
      {{T("ab"), T("cd")}, " abcd"},
      {{I(7), T("x"), T("y")}, "   7 xy"},
      {{R(1), T("w")}, "   1.00000 w"},
      {{T("a  "), I(3), I(-4)}, " a    3 -4"},
      {{I(0), I(-5), I(2147483647), I(INT32_MIN)}, "   0 -5  2147483647 -2147483648"},
      {{T(""), I(2), T("")}, "   2 "},
  };
  for (const Case& c : cases) {
    // A new record for each case, since the separator depends on what was added before.
    FreeFormRecord record;
    for (const Item& item : c.items) {
      if (item.kind == Item::text) add_text(record, item.t);
      if (item.kind == Item::integer) add_integer(record, item.i);
      if (item.kind == Item::real) add_real(record, item.r);
    }
    EXPECT_EQ(record.line, c.line);
  }
}

// Values from 0.1 up to below 1000000, judged after rounding, show six significant digits in fixed
// notation; other nonzero finite values show seven in scientific notation. Zero is the exception
// with six decimals, and it loses its minus sign.
TEST(FreeFormReal, Notations) {
  struct Case {
    float x;
    const char* text;
  };
  const Case cases[] = {
      {0.5f, "  0.500000"},
      {1.0f, "  1.00000"},
      {12.5f, "  12.5000"},
      {123456.0f, "  123456."},
      {999999.0f, "  999999."},
      {0.0f, "  0.000000"},
      {-0.0f, "  0.000000"},
      {0.1f, "  0.100000"},
      {-0.25f, " -0.250000"},
      {0.099f, "  9.900000E-02"},
      {1234567.0f, "  1.234567E+06"},
      {1000000.0f, "  1.000000E+06"},
      {0.05f, "  5.000000E-02"},
      {0.0000123f, "  1.230000E-05"},
      {-3.0e-7f, " -3.000000E-07"},
      {std::numeric_limits<float>::denorm_min(), "  1.401298E-45"},
      {FLT_MIN, "  1.175494E-38"},
      {FLT_MAX, "  3.402823E+38"},
      {-FLT_MAX, " -3.402823E+38"},
      {kNaN, "  NaN"},
      {-kNaN, "  NaN"},
      {kInf, "  Infinity"},
      {-kInf, " -Infinity"},
      // Digits before the point are counted after rounding.
      {9.999997f, "  10.0000"},
      {99999.95f, "  100000."},
      {0.9999995f, "  1.00000"},
      {down(0.9999995f), "  0.999999"},
      // Near 0.1: rounding to seven places decides (0.0999999493... stays below).
      {down(0.1f), "  0.100000"},
      {up(0.09999995f), "  0.100000"},
      {0.09999995f, "  9.999995E-02"},
      // Near 1000000: rounding to six significant digits decides, exact value in scientific.
      {999999.7f, "  9.999997E+05"},
      {999999.5f, "  9.999995E+05"},
      {down(999999.5f), "  999999."},
      {9999999.5f, "  1.000000E+07"},
  };
  for (const Case& c : cases) EXPECT_EQ(free_form(c.x), c.text) << c.x;
}

// Words of up to nine digits with exponents around the short path's bounds (2^24, 10^+-10): the
// reader's value is the correctly rounded one, bit for bit what std::from_chars gives.
TEST(FreeFormRealReader, ShortWordsRoundAsTheGeneralConversion) {
  // The standard fixes the sequence of mt19937 for a given seed, so a failing word turns up again
  // on the next run.
  std::mt19937 random(21);
  // Words at the edges come first. 16777217 is 2^24 + 1 and lies halfway between the floats
  // 16777216 and 16777218, so the correct result is the even neighbour, 16777216.
  std::vector<std::string> words = {"16777216",    "16777217",   "16777215e-10", "16777217e-10",
                                    "1677721.7",   "9999999999", "0.0000000001", "00001.5000",
                                    "-0.0",        "0e99",       "3.4e10",       "3.4e11",
                                    "12345678e-11"};
  for (int k = 0; k < 200000; ++k) {
    const int ndigits = 1 + static_cast<int>(random() % 9);
    std::string digits;
    for (int d = 0; d < ndigits; ++d) digits.push_back(static_cast<char>('0' + random() % 10));
    std::string word;
    if (random() % 4 == 0) word.push_back('-');
    // The point may fall before, between or after the digits. For "123", 0 gives "0.123", 1 gives
    // "1.23", and 3 gives "123" with no point at all.
    const std::size_t point = random() % (digits.size() + 1);
    if (point == 0) word.push_back('0');
    word.append(digits, 0, point);
    if (point < digits.size()) {
      word.push_back('.');
      word.append(digits, point, std::string::npos);
    }
    if (random() % 2 == 0) {
      word.push_back('e');
      // The remainder is cast to int before 13 is taken off, as an unsigned difference would wrap.
      // The exponents run from -13 to 13, past both ends of the short path.
      word.append(std::to_string(static_cast<int>(random() % 27) - 13));
    }
    words.push_back(word);
  }
  for (const std::string& word : words) {
    float read = 0.0f;
    // An empty result from parse_real means the word was accepted.
    ASSERT_TRUE(parse_real(word, read).empty()) << word;
    float expected = 0.0f;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), expected);
    // The whole word must be used up; otherwise the expected value would belong to a shorter
    // prefix.
    ASSERT_EQ(result.ptr, word.data() + word.size()) << word;
    // Comparing bits tells -0.0 from 0.0, which == on floats would not.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(expected)) << word;
  }
}

// Exact ties (these floats hold the decimal written) round away from zero, where printf would
// round to even.
TEST(FreeFormReal, ExactTiesRoundAwayFromZero) {
  struct Case {
    float x;
    const char* text;
  };
  // Six digits of 1.015625 leave exactly half a unit over, so 1.01562 becomes 1.01563, where
  // rounding to even would keep the 2. 12345665 is too large for fixed notation and is cut after
  // seven digits: 1.234566 and a half becomes 1.234567.
  const Case cases[] = {
      {1.015625f, "  1.01563"},          // 1 + 1/64
      {0.1015625f, "  0.101563"},        // 13/128
      {100.0625f, "  100.063"},          // 100 + 1/16
      {-1000.125f, " -1000.13"},         // 1000 + 1/8
      {10000.25f, "  10000.3"},          // 10000 + 1/4
      {123456.5f, "  123457."},          // 123456 + 1/2
      {12345665.0f, "  1.234567E+07"},   // integer, tie at the eighth digit
      {0.072265625f, "  7.226563E-02"},  // 37/512
      {-0.072265625f, " -7.226563E-02"},
  };
  for (const Case& c : cases) EXPECT_EQ(free_form(c.x), c.text) << c.x;
}

// ---- Fixed fields ----

TEST(FixedFields, TextAndInteger) {
  // Text is set to the right of its field, and text that is too long keeps its first characters.
  struct TextCase {
    std::string_view text;
    int width;
    const char* field;
  };
  for (const TextCase& c : std::initializer_list<TextCase>{
           {"a", 2, " a"}, {"abc", 2, "ab"}, {"abc", 3, "abc"}, {"", 3, "   "}, {"x", 0, ""}}) {
    std::string line = "|";
    add_text_field(line, c.text, c.width);
    EXPECT_EQ(line, std::string("|") + c.field) << c.text << " in " << c.width;
  }
  struct IntegerCase {
    std::int32_t value;
    int width;
    const char* field;
  };
  // A number that does not fit is replaced by asterisks over the whole width, never cut. The minus
  // sign takes a place, so -999 fits in four and -1000 does not. A width of zero or less adds
  // nothing.
  for (const IntegerCase& c : std::initializer_list<IntegerCase>{{12345, 4, "****"},
                                                                 {-1000, 4, "****"},
                                                                 {-999, 4, "-999"},
                                                                 {7, 4, "   7"},
                                                                 {0, 1, "0"},
                                                                 {INT32_MIN, 11, "-2147483648"},
                                                                 {INT32_MIN, 10, "**********"},
                                                                 {5, 0, ""},
                                                                 {5, -3, ""}}) {
    std::string line = "|";
    add_integer_field(line, c.value, c.width);
    EXPECT_EQ(line, std::string("|") + c.field) << c.value << " in " << c.width;
  }
}

TEST(FixedFields, Real) {
  struct Case {
    float x;
    int width, decimals;
    const char* field;
  };
  // The leading zero is given up when the field is one place too narrow: 0.5 in (2,1) becomes
  // ".5", but -0.5 would still need three places and turns into asterisks. The minus sign goes
  // when the rounded digits are all zero, as for -0.04 with one decimal. Infinity is shortened to
  // Inf before asterisks are used. FLT_MAX has 39 integer digits, so with ".0" it needs exactly 41
  // places.
  const Case cases[] = {
      {0.04f, 8, 1, "     0.0"},
      {-0.04f, 8, 1, "     0.0"},
      {-0.0f, 8, 1, "     0.0"},
      {-99999.9f, 8, 1, "-99999.9"},
      {-100000.0f, 8, 1, "********"},
      {999999.94f, 8, 1, "999999.9"},
      {9999999.0f, 8, 1, "********"},
      {8.25f, 8, 1, "     8.3"},  // exact tie
      {-8.25f, 8, 1, "    -8.3"},
      {0.25f, 4, 1, " 0.3"},
      {2.5f, 3, 0, " 3."},
      {9.96f, 8, 1, "    10.0"},
      {0.96f, 3, 1, "1.0"},
      {0.5f, 3, 1, "0.5"},
      {0.5f, 2, 1, ".5"},
      {-0.5f, 3, 1, "-.5"},
      {-0.5f, 2, 1, "**"},
      {5.0f, 2, 0, "5."},
      {0.5f, 2, 0, "1."},
      {0.4f, 2, 0, "0."},
      {0.4f, 1, 0, "."},
      {1.5f, 3, 3, "***"},
      {1.5f, 5, -1, "*****"},
      {1.5f, 0, 1, ""},
      {kNaN, 8, 1, "     NaN"},
      {kNaN, 3, 1, "NaN"},
      {kNaN, 2, 1, "**"},
      {kInf, 9, 1, " Infinity"},
      {kInf, 8, 1, "Infinity"},
      {kInf, 7, 1, "    Inf"},
      {kInf, 3, 1, "Inf"},
      {kInf, 2, 1, "**"},
      {-kInf, 9, 1, "-Infinity"},
      {-kInf, 8, 1, "    -Inf"},
      {-kInf, 4, 1, "-Inf"},
      {-kInf, 3, 1, "***"},
      // Wide fields show the exact expansion.
      {0.1f, 32, 30, "0.100000001490116119384765625000"},
      {FLT_MAX, 41, 1, "340282346638528859811704183484516925440.0"},
      {FLT_MAX, 40, 1, "****************************************"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(real_field(c.x, c.width, c.decimals), c.field)
        << c.x << " in (" << c.width << "," << c.decimals << ")";
  }
}

// ---- Comparison with a slow decimal reference ----

// The exact decimal expansion of a positive float: integer digits (none for zero) and fraction.
struct Decimal {
  // The integer part carries no leading zeros, so its length gives the place of the decimal point.
  // The fraction keeps its leading and trailing zeros.
  std::string integer, fraction;
};

// Works in whole numbers only, so nothing is rounded: the float is split into m * 2^e, multiplied
// out in base 10^9, and the point is then set by counting digits. The argument must be finite and
// not negative.
Decimal exact_decimal(float a) {
  if (a == 0) return {};
  int exponent = 0;
  const float fraction = std::frexp(a, &exponent);
  // The fraction from frexp is at least 0.5 and below 1 with at most 24 significant bits, so
  // scaling by 2^24 gives a whole number. For 0.5, m is 2^23 and e is -24; m * 5^24 is 5 * 10^23,
  // which with 24 decimals reads 0.5 again.
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
  const int e = exponent - 24;
  constexpr std::uint64_t kBase = 1000000000;
  std::vector<std::uint64_t> limbs{m % kBase, m / kBase};  // base 10^9, lowest first
  const auto multiply = [&](std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      // With limbs below 10^9 and a factor of at most 5, the product stays far inside 64 bits and
      // the carry never exceeds 4.
      const std::uint64_t v = limb * factor + carry;
      limb = v % kBase;
      carry = v / kBase;
    }
    for (; carry != 0; carry /= kBase) limbs.push_back(carry % kBase);
  };
  // m * 2^e = m * 5^-e / 10^-e for e < 0.
  for (int i = 0; i < std::abs(e); ++i) multiply(e >= 0 ? 2 : 5);
  // The number of digits that belong after the point; for e >= 0 the value is a whole number.
  const std::size_t scale = e >= 0 ? 0 : static_cast<std::size_t>(-e);
  std::string s;
  for (auto it = limbs.rbegin(); it != limbs.rend(); ++it) {
    const std::string part = std::to_string(*it);
    // Each limb is filled up to nine digits, because to_string drops leading zeros that count
    // inside the number.
    s += std::string(9 - part.size(), '0') + part;
  }
  // Leaves at least one digit before the point, so that the subtraction in the next step cannot
  // wrap below zero.
  if (s.size() <= scale) s.insert(0, scale + 1 - s.size(), '0');
  Decimal d{s.substr(0, s.size() - scale), s.substr(s.size() - scale)};
  // When the integer part is all zeros the search returns npos; the minimum turns that into the
  // full length and the part becomes empty.
  d.integer.erase(0, std::min(d.integer.find_first_not_of('0'), d.integer.size()));
  return d;
}

// The first `keep` digits (zeros past the end), rounded up when the next digit is 5 or more (the
// expansion is exact, so that is "at least half"); a carry out makes the result one digit longer.
std::string round_digits(const std::string& digits, std::size_t keep) {
  std::string r = digits.substr(0, std::min(keep, digits.size()));
  r.resize(keep, '0');
  if (keep < digits.size() && digits[keep] >= '5') {
    // Nines at the end turn to zeros until a digit can take the carry. "9996" cut to three digits
    // goes from "999" to "000" and then gets a 1 in front: "1000". With keep 0 a leading 5 or more
    // gives just "1", which is how 0.5 without decimals becomes 1.
    std::size_t i = keep;
    while (i > 0 && r[i - 1] == '9') r[--i] = '0';
    if (i == 0) {
      r.insert(r.begin(), '1');
    } else {
      ++r[i - 1];
    }
  }
  return r;
}

std::string reference_free_form(float x) {
  if (std::isnan(x)) return "  NaN";
  if (std::isinf(x)) return x > 0 ? "  Infinity" : " -Infinity";
  // Taken out early because zero has no nonzero digit for the search below to find. Negative zero
  // lands here as well.
  if (x == 0) return "  0.000000";
  const std::string sign = std::signbit(x) ? " -" : "  ";
  const Decimal d = exact_decimal(std::fabs(x));
  const std::string all = d.integer + d.fraction;
  const std::size_t first = all.find_first_not_of('0');
  const std::string significant = all.substr(first);
  // The decimal exponent of the first nonzero digit. 12.5 has two integer digits and starts at
  // index 0, giving 1; 0.05 has none and starts at index 1, giving -2.
  const int exponent = static_cast<int>(d.integer.size()) - static_cast<int>(first) - 1;

  std::string r6 = round_digits(significant, 6);
  int e6 = exponent;
  // A carry such as 9.999997 to "1000000" leaves seven digits; the last zero is dropped and the
  // exponent rises by one, so the text is 10.0000.
  if (r6.size() > 6) {
    r6.pop_back();
    ++e6;
  }
  bool fixed = e6 < 6;
  if (fixed && d.integer.empty()) {
    const std::string r7 = round_digits(d.fraction, 7);  // at least 0.1 after rounding?
    fixed = r7.size() > 7 || r7[0] != '0';
  }
  if (fixed) {
    // The count of digits before the point. A value just under 0.1 that passed the test above has
    // been carried to "100000" with exponent -1, so k is 0 and the six digits follow "0.".
    const int k = e6 + 1;
    if (k <= 0) return sign + "0." + r6;
    return sign + r6.substr(0, k) + "." + r6.substr(k);
  }
  // Rounds again from the full digits, not from r6, which would round twice and turn 999999.7 into
  // 1.000000E+06.
  std::string r7 = round_digits(significant, 7);
  int e7 = exponent;
  if (r7.size() > 7) {
    r7.pop_back();
    ++e7;
  }
  const std::string e_digits = std::to_string(std::abs(e7));
  return sign + r7.substr(0, 1) + "." + r7.substr(1) + "E" + (e7 < 0 ? "-" : "+") +
         (e_digits.size() < 2 ? "0" : "") + e_digits;
}

// Lays out the field from the exact digits. Width and decimals must not be negative here, unlike
// in the table for the real function.
std::string reference_field(float x, int width, int decimals) {
  std::string body;
  if (std::isnan(x)) {
    body = "NaN";
  } else if (std::isinf(x)) {
    body = x > 0 ? (width >= 8 ? "Infinity" : "Inf") : (width >= 9 ? "-Infinity" : "-Inf");
  } else {
    const Decimal d = exact_decimal(std::fabs(x));
    // The split is counted from the right, so a carry lands in the integer part: 9.96 with one
    // decimal rounds "996" to "100" and reads 10.0.
    const std::string r = round_digits(d.integer + d.fraction, d.integer.size() + decimals);
    const std::string int_part = r.substr(0, r.size() - decimals);
    const bool zero = r.find_first_not_of('0') == std::string::npos;
    // The sign is decided after rounding, so a value that rounds to zero shows none.
    const bool minus = std::signbit(x) && !zero;
    body = std::string(minus ? "-" : "") + (int_part.empty() ? "0" : int_part) + "." +
           r.substr(r.size() - decimals);
    // Removes the zero before the point, which sits after the minus sign if there is one.
    if (static_cast<int>(body.size()) > width && int_part.empty()) body.erase(minus ? 1 : 0, 1);
  }
  if (static_cast<int>(body.size()) > width) return std::string(width, '*');
  return std::string(width - body.size(), ' ') + body;
}

// Floats where faults would hide: every binade's ends, neighbours of powers of ten and of the
// notation and rounding boundaries, exact ties, and a spread of random patterns.
std::vector<float> sample_floats() {
  std::vector<float> v;
  // Adds the pattern and its twin with the sign bit flipped, so both signs are covered.
  const auto add_bits = [&v](std::uint32_t bits) {
    v.push_back(std::bit_cast<float>(bits));
    v.push_back(std::bit_cast<float>(bits ^ 0x80000000u));
  };
  // Runs over the whole 8-bit exponent field: 0 brings zeros and subnormals, 255 brings the
  // infinities and NaNs.
  for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
    for (std::uint32_t f = 0; f < 40; ++f) {
      add_bits(exponent << 23 | f);
      add_bits(exponent << 23 | (0x7fffffu - f));
    }
  }
  const auto around = [&](float centre, int count) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(centre);
    // Adjacent bit patterns of positive finite floats are adjacent values. A negative i wraps in
    // the cast, and the unsigned addition then steps down.
    for (int i = -count; i <= count; ++i) add_bits(b + static_cast<std::uint32_t>(i));
  };
  for (int p = -45; p <= 38; ++p) {
    around(std::strtof(("1e" + std::to_string(p)).c_str(), nullptr), 30);
    // At the top power this is beyond the float range and strtof returns infinity, so the
    // neighbours are the largest finite floats and NaNs.
    around(std::strtof(("9.9999995e" + std::to_string(p)).c_str(), nullptr), 30);
    around(std::strtof(("9.999995e" + std::to_string(p)).c_str(), nullptr), 30);
  }
  for (const float centre : {0.09999995f, 0.0999995f, 999999.5f, 0.05f, 0.95f, 9.95f, 99999.95f,
                             999999.95f, 9999999.5f}) {
    around(centre, 100);
  }
  // Quarters are held exactly, so those ending in .25 or .75 are true ties for one decimal.
  for (int k = 0; k < 40000; ++k) add_bits(std::bit_cast<std::uint32_t>(k * 0.25f));
  for (int k = 0; k < 10000; ++k) around(static_cast<float>(k) / 20, 2);
  std::uint32_t state = 12345;
  for (int i = 0; i < 60000; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, which gives the same patterns on each run.
    state = state * 1664525u + 1013904223u;
    add_bits(state);
  }
  return v;
}

TEST(Reference, SampledFloatsMatchTheDecimalExpansion) {
  const std::vector<float> floats = sample_floats();
  int failures = 0;
  // Stops once ten mismatches are counted, so a broad failure does not flood the output.
  for (std::size_t i = 0; i < floats.size() && failures < 10; ++i) {
    const float x = floats[i];
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const auto check = [&](const std::string& got, const std::string& want, const char* what) {
      if (got == want) return;
      ++failures;
      ADD_FAILURE() << what << " of bits 0x" << std::hex << bits << ": got '" << got << "', want '"
                    << want << "'";
    };
    check(free_form(x), reference_free_form(x), "free form");
    check(real_field(x, 8, 1), reference_field(x, 8, 1), "(8,1) field");
    if (i % 16 == 0) {
      // 160 decimals exceed the 149 that the smallest subnormal needs. FLT_MAX fills the 200
      // places exactly, and its negative gets asterisks.
      for (const auto& [w, d] : std::initializer_list<std::pair<int, int>>{
               {3, 1}, {12, 6}, {10, 0}, {60, 50}, {200, 160}}) {
        check(real_field(x, w, d), reference_field(x, w, d), "wide field");
      }
    }
  }
}

// ---- Channels ----

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the chosen name in place of the X characters.
    char pattern[] = "/tmp/writer_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string contents(const std::string& file) {
    // Binary mode keeps the bytes as they are, so the CR before each LF can be checked.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Gives the message of the FatalError, or a text that matches none of the expected messages, so
  // a missing failure shows up as a plain mismatch.
  static std::string fatal_text(const auto& action) {
    try {
      action();
    } catch (const FatalError& e) {
      return e.what();
    }
    return "no failure";
  }
  std::string dir_;
};

TEST_F(OutputFiles, NameIsTrimmedOfBlanksAndLinesEndInCrLf) {
  OutputChannel out = open_output("  " + path("a b.txt") + "   ");
  EXPECT_EQ(out.label, "file '" + path("a b.txt") + "'");
  write_line(out, "abc");
  write_line(out, "");
  // A text record starts with a blank, which write_line does not add, and blanks at the end of the
  // text stay.
  write_text_record(out, "prompt  ");
  FreeFormRecord record;
  add_integer(record, 3);
  write_record(out, record);
  close_output(out);
  EXPECT_EQ(out.file, nullptr);
  EXPECT_EQ(contents(path("a b.txt")), "abc\r\n\r\n prompt  \r\n   3\r\n");
}

TEST_F(OutputFiles, ExistingFileIsReplacedAndTabsStayInTheName) {
  { std::ofstream(path("old.txt")) << "old content that is longer\n"; }
  OutputChannel out = open_output(path("old.txt"));
  write_line(out, "new");
  close_output(out);
  EXPECT_EQ(contents(path("old.txt")), "new\r\n");

  OutputChannel tab = open_output(" " + path("\tt") + " ");
  close_output(tab);
  EXPECT_EQ(access(path("\tt").c_str(), F_OK), 0);
}

TEST_F(OutputFiles, OpeningFailuresNameTheFileAndTheReason) {
  // The NUL is added as a string of length one, because a literal would end at it.
  const std::string nul_name = path("x") + std::string(1, '\0') + "y";
  struct Case {
    std::string name, message;
  };
  // A name of blanks alone is trimmed to nothing and fails like an empty one. The NUL byte appears
  // in the message as \x00.
  const Case cases[] = {
      {"", "xpassign: error opening file '': Bad file specification"},
      {"   ", "xpassign: error opening file '': Bad file specification"},
      {" " + path("none/x.txt"),
       "xpassign: error opening file '" + path("none/x.txt") + "': No such file or directory"},
      {dir_, "xpassign: error opening file '" + dir_ + "': Is a directory"},
      {nul_name,
       "xpassign: error opening file '" + path("x") + "\\x00y': No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fatal_text([&] { open_output(c.name); }), c.message) << c.name;
  }
  // The name is never cut at the NUL byte.
  EXPECT_NE(access(path("x").c_str(), F_OK), 0);
}

TEST_F(OutputFiles, FailedWritesStopTheProgram) {
  const std::string message = "xpassign: error writing file '/dev/full': No space left on device";
  // Writes to this Linux device fail with "No space left on device". A short line only reaches the
  // buffer, so the error comes out at the close, which still clears the file pointer.
  OutputChannel buffered = open_output("/dev/full");
  write_line(buffered, "fits in the buffer");
  EXPECT_EQ(fatal_text([&] { close_output(buffered); }), message);
  EXPECT_EQ(buffered.file, nullptr);

  OutputChannel direct = open_output("/dev/full");
  // One mebibyte is meant to outgrow the buffer, so the error must already come from write_line.
  const std::string long_line(1 << 20, 'x');
  EXPECT_EQ(fatal_text([&] { write_line(direct, long_line); }), message);
  // The failed write leaves the stream open, so it is closed here directly and the result is
  // ignored.
  std::fclose(direct.file);
}

}  // namespace
}  // namespace xpassign
