/*
 * Works out the exact decimal digits of a binary float and derives from them the text or the float
 * that a conversion must yield. A value m x 2^e becomes a big integer through the tables of powers
 * of 2 and 5, and to_digits turns that into a Decimal. The two writer references round this digit
 * string with rounded_scaled, so no floating-point rounding enters their result. In the other
 * direction, correctly_rounded parses a text into the same form and compares it with the midpoints
 * between neighbouring floats. The power tables are the one shared state and stay constant once
 * built.
 */
#include "exact_decimal.h"

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "io/text.h"

namespace xpassign::float_check {

namespace {

constexpr std::uint32_t kBase = 1000000000u;
using Limbs = std::vector<std::uint32_t>;  // base 10^9, least significant first

// Multiplies in place from the lowest limb up. With limb < 10^9 and factor and carry < 2^32, v
// stays below 10^9 x 2^32, so it fits 64 bits and the next carry is again below 2^32.
void multiply_small(Limbs& a, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : a) {
    const std::uint64_t v = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(v % kBase);
    carry = v / kBase;
  }
  while (carry != 0) {
    a.push_back(static_cast<std::uint32_t>(carry % kBase));
    carry /= kBase;
  }
}

// 2^0..2^104 and 5^0..5^150, each by repeated multiplication.
struct Powers {
  std::vector<Limbs> two;
  std::vector<Limbs> five;
  Powers() {
    Limbs v{1};
    // The push comes before the multiplication, so entry i holds the i-th power.
    for (int i = 0; i <= 104; ++i) {
      two.push_back(v);
      multiply_small(v, 2);
    }
    v = Limbs{1};
    for (int i = 0; i <= 150; ++i) {
      five.push_back(v);
      multiply_small(v, 5);
    }
  }
};

const Powers& powers() {
  // C++ runs this initialisation once even when several worker threads arrive together; afterwards
  // the tables are only read.
  static const Powers p;
  return p;
}

std::string to_digits(const Limbs& a) {
  std::size_t top = a.size();
  while (top > 0 && a[top - 1] == 0) --top;
  if (top == 0) return {};
  std::string s = std::to_string(a[top - 1]);
  char buf[10];
  // The top limb is printed without padding, but each lower one must fill nine places: limbs {5,
  // 1} give "1" and then "000000005".
  for (std::size_t i = top - 1; i-- > 0;) {
    std::uint32_t v = a[i];
    for (int j = 8; j >= 0; --j) {
      buf[j] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    s.append(buf, 9);
  }
  return s;
}

// digits without leading and trailing zeros, and the exponent x with value = 0.digits x 10^x.
struct Normal {
  // A view into the Decimal it was made from, which must outlive it.
  std::string_view digits;
  long long x = 0;
};

Normal normal(const Decimal& d) {
  std::string_view s = d.digits;
  const std::size_t first = s.find_first_not_of('0');
  if (first == std::string_view::npos) return {};
  s.remove_prefix(first);
  // Taken before the trailing zeros go, since they count towards the magnitude: digits 1250 with
  // point 2 give x = 2 and digits 125, that is 0.125 x 10^2 = 12.5.
  const long long x = static_cast<long long>(s.size()) - d.point;
  s = s.substr(0, s.find_last_not_of('0') + 1);
  return {s, x};
}

std::string increment(std::string n) {
  int i = static_cast<int>(n.size()) - 1;
  while (i >= 0 && n[static_cast<std::size_t>(i)] == '9') n[static_cast<std::size_t>(i--)] = '0';
  if (i < 0) {
    n.insert(n.begin(), '1');
  } else {
    ++n[static_cast<std::size_t>(i)];
  }
  return n;
}

std::string strip_leading_zeros(std::string n) {
  const std::size_t first = n.find_first_not_of('0');
  return first == std::string::npos ? "0" : n.substr(first);
}

std::string pad_left(std::string s, std::size_t width, char c) {
  if (s.size() < width) s.insert(0, width - s.size(), c);
  return s;
}

std::string right_justify(const std::string& s, std::size_t width) {
  if (s.size() > width) return std::string(width, '*');
  return pad_left(s, width, ' ');
}

}  // namespace

Decimal exact_decimal(std::uint32_t m, int e) {
  // For a negative e, 2^e equals 5^-e / 10^-e, so a power of 5 and a shifted point stay exact: 3 x
  // 2^-2 gives 3 x 25 = 75 with point 2, or 0.75.
  Limbs v = e >= 0 ? powers().two[static_cast<std::size_t>(e)]
                   : powers().five[static_cast<std::size_t>(-e)];
  multiply_small(v, m);
  return {to_digits(v), e >= 0 ? 0 : -e};
}

Decimal exact_magnitude(std::uint32_t bits) {
  // The caller must rule out exponent 255, which would ask for 2^105, one past the end of the
  // table.
  const std::uint32_t exponent = (bits >> 23) & 0xff;
  const std::uint32_t fraction = bits & 0x7fffff;
  if (exponent == 0) return exact_decimal(fraction, -149);
  return exact_decimal(fraction | 0x800000, static_cast<int>(exponent) - 150);
}

std::string rounded_scaled(const Decimal& d, int places) {
  if (d.digits.empty()) return "0";
  // The number of digits that fall off the end: 0.75 is 75 with point 2, so one place drops one
  // digit, keeps 7 and rounds up on the 5 to 8.
  const int drop = d.point - places;
  if (drop <= 0)
    return strip_leading_zeros(d.digits + std::string(static_cast<std::size_t>(-drop), '0'));
  // The scaled value is below 0.1 here. When drop equals the length it can still reach one half,
  // so that case goes on with kept empty.
  if (static_cast<std::size_t>(drop) > d.digits.size()) return "0";
  std::string kept = d.digits.substr(0, d.digits.size() - static_cast<std::size_t>(drop));
  // The value is exact, so a dropped part of at least one half begins with a digit of 5 or more.
  const char first_dropped = d.digits[d.digits.size() - static_cast<std::size_t>(drop)];
  if (first_dropped >= '5') kept = increment(kept.empty() ? "0" : kept);
  return strip_leading_zeros(kept.empty() ? "0" : kept);
}

std::string free_form_reference(std::uint32_t bits) {
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t magnitude = bits & 0x7fffffff;
  if (magnitude > 0x7f800000) return "  NaN";
  if (magnitude == 0x7f800000) return negative ? " -Infinity" : "  Infinity";
  if (magnitude == 0) return "  0.000000";
  const std::string lead = negative ? " -" : "  ";
  const Decimal d = exact_magnitude(magnitude);
  const Normal n = normal(d);
  const long long exponent = n.x - 1;  // the value lies in [10^exponent, 10^(exponent + 1))

  // Fixed notation from 0.1 up to below 10^6, and just below 0.1 when seven places reach 0.1.
  const bool fixed =
      (exponent >= -1 && exponent <= 5) || (exponent == -2 && rounded_scaled(d, 7).size() >= 7);
  // The second case catches values that round up to 0.1: 0.09999996 scaled by 10^7 gives 1000000,
  // seven digits, while 0.012 gives 120000 and goes to scientific notation.
  if (fixed) {
    int before = exponent >= 0 ? static_cast<int>(exponent) + 1 : 0;  // digits before the point
    // Six digits are shared between the two sides of the point: 12.5 has before = 2 and is scaled
    // by 10^4 to 125000, printed as 12.5000.
    std::string six = rounded_scaled(d, 6 - before);
    if (six.size() > 6) {  // rounding reached the next power of ten
      ++before;
      six = rounded_scaled(d, 6 - before);
    }
    if (before == 0) return lead + "0." + pad_left(six, 6, '0');
    if (before <= 6) {
      return lead + six.substr(0, static_cast<std::size_t>(before)) + "." +
             six.substr(static_cast<std::size_t>(before));
    }
    // Reaching 10^6 by rounding: scientific notation of the value itself.
  }
  long long x = exponent;
  // For exponents above 6 places is negative and integer digits are dropped. 999999.5 arrives here
  // with x = 5 and gives 9999995, printed as 9.999995E+05.
  std::string seven = rounded_scaled(d, static_cast<int>(6 - x));
  if (seven.size() > 7) {
    ++x;
    seven = "1000000";
  }
  const long long ax = x < 0 ? -x : x;
  return lead + seven.substr(0, 1) + "." + seven.substr(1) + "E" + (x < 0 ? "-" : "+") +
         pad_left(std::to_string(ax), 2, '0');
}

std::string fixed_8_1_reference(std::uint32_t bits) {
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t magnitude = bits & 0x7fffffff;
  if (magnitude > 0x7f800000) return "     NaN";
  if (magnitude == 0x7f800000) return negative ? "    -Inf" : "Infinity";
  const std::string tenths = rounded_scaled(exact_magnitude(magnitude), 1);
  // A value that rounds to zero loses its minus sign, so -0.04 is written as 0.0.
  const bool zero = tenths == "0";
  std::string whole = tenths.size() > 1 ? tenths.substr(0, tenths.size() - 1) : "";
  const std::string body = std::string(negative && !zero ? "-" : "") + whole + "." + tenths.back();
  // A 0 before the point when the field has room for it.
  if (whole.empty() && body.size() < 8) {
    return right_justify(std::string(negative && !zero ? "-" : "") + "0." + tenths.back(), 8);
  }
  return right_justify(body, 8);
}

int compare(const Decimal& a, const Decimal& b) {
  const Normal na = normal(a);
  const Normal nb = normal(b);
  if (na.digits.empty() || nb.digits.empty()) {
    return na.digits.empty() ? (nb.digits.empty() ? 0 : -1) : 1;
  }
  if (na.x != nb.x) return na.x < nb.x ? -1 : 1;
  // With equal x both strings start at the same decimal place, so text order is numeric order; a
  // prefix counts as smaller, as 0.12 is below 0.125.
  const int c = na.digits.compare(nb.digits);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

// The midpoint between the non-negative float with these bits and the next one up.
Decimal midpoint_above(std::uint32_t bits) {
  const std::uint32_t exponent = bits >> 23;
  const std::uint32_t fraction = bits & 0x7fffff;
  // Half a step above m x 2^e is (2m + 1) x 2^(e - 1). For the largest finite float this is the
  // limit at which rounding passes to infinity.
  if (exponent == 0) return exact_decimal(2 * fraction + 1, -150);
  return exact_decimal(2 * (fraction | 0x800000) + 1, static_cast<int>(exponent) - 151);
}

// The text's magnitude as an exact decimal; false for a text that is no decimal number.
bool parse_decimal(std::string_view text, bool& negative, Decimal& d) {
  std::size_t i = 0;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  int point = 0;
  bool any = false;
  while (i < text.size() && is_digit(text[i])) digits.push_back(text[i++]), any = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      digits.push_back(text[i++]);
      ++point;
      any = true;
    }
  }
  if (!any) return false;
  long long exponent = 0;
  if (i < text.size()) {
    const char c = text[i++];
    if (c != 'e' && c != 'E' && c != 'd' && c != 'D') return false;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    if (i == text.size()) return false;
    while (i < text.size()) {
      if (text[i] < '0' || text[i] > '9') return false;
      // The cap keeps a long exponent from overflowing and bounds the zeros appended below.
      exponent = std::min(exponent * 10 + (text[i++] - '0'), 100000LL);
    }
    if (exp_negative) exponent = -exponent;
  }
  // value = digits x 10^(exponent - point)
  long long p = point - exponent;
  // 12.5e3 has digits 125, point 1 and exponent 3, so p = -2: two zeros are appended, giving 12500
  // with point 0.
  if (p < 0) {
    digits.append(static_cast<std::size_t>(-p), '0');
    p = 0;
  }
  d.digits = strip_leading_zeros(digits);
  if (d.digits == "0") d.digits.clear();
  d.point = static_cast<int>(p);
  return true;
}

}  // namespace

// The hint only sets where the walk starts: c moves one float at a time until the value lies
// between its two midpoints, so a poor hint costs time, not accuracy. Bit patterns of non-negative
// floats are ordered like their values, which makes c - 1 and c + 1 the neighbours.
float correctly_rounded(std::string_view text, float hint) {
  bool negative = false;
  Decimal d;
  if (!parse_decimal(text, negative, d)) return std::numeric_limits<float>::quiet_NaN();
  constexpr std::uint32_t kInf = 0x7f800000;
  std::uint32_t c = std::bit_cast<std::uint32_t>(std::fabs(hint));
  // A NaN has no place in that order, so the walk then starts from zero.
  if (c > kInf) c = 0;
  for (;;) {
    // Below the midpoint under c: one down; above the one over c: one up; on one: the even one.
    if (c > 0) {
      const int below = compare(d, midpoint_above(c - 1));
      if (below < 0) {
        --c;
        continue;
      }
      if (below == 0) {
        // A value midway between patterns 1 and 2 gives 2 from either side: c = 2 stays here, and
        // c = 1 goes up in the check below.
        c = (c & 1) == 0 ? c : c - 1;
        break;
      }
    }
    if (c < kInf) {
      const int above = compare(d, midpoint_above(c));
      if (above > 0) {
        ++c;
        continue;
      }
      if (above == 0) c = (c & 1) == 0 ? c : c + 1;
    }
    break;
  }
  const float v = std::bit_cast<float>(c);
  return negative ? -v : v;
}

}  // namespace xpassign::float_check
