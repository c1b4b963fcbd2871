#include "io/number_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <limits>

#include "io/text.h"

namespace xpassign {

namespace {

using u128 = unsigned __int128;

constexpr std::uint32_t sign_bit = 0x80000000u;
constexpr std::uint32_t infinity_bits = 0x7f800000u;
constexpr std::uint32_t one_bits = 0x3f800000u;      // 1.0f
constexpr std::uint32_t million_bits = 0x49742400u;  // 1000000.0f

// A positive finite float is exactly m * 2^e with m below 2^24.
struct Binary {
  std::uint32_t m;
  int e;
};

Binary decompose(std::uint32_t magnitude_bits) {
  const std::uint32_t exponent = magnitude_bits >> 23;
  const std::uint32_t fraction = magnitude_bits & 0x7fffffu;
  if (exponent == 0) return {fraction, -149};
  return {fraction | 0x800000u, static_cast<int>(exponent) - 150};
}

constexpr std::array<u128, 52> make_powers(unsigned base) {
  std::array<u128, 52> p{};
  u128 v = 1;
  for (auto& x : p) {
    x = v;
    v *= base;  // wraps past the entries used, which stay exact
  }
  return p;
}
constexpr auto powers_of_5 = make_powers(5);    // 5^51 < 2^128
constexpr auto powers_of_10 = make_powers(10);  // exact up to 10^38
constexpr std::uint64_t small_powers_of_10[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// floor(2 * m * 2^e * 10^s), exact. 10^s = 5^s * 2^s keeps the intermediate within 128 bits for
// every use here (the scaled value stays below 2 * 10^7, see the callers).
u128 twice_scaled(std::uint32_t m, int e, int s) {
  u128 v = s >= 0 ? u128{m} * powers_of_5[s] : u128{m};
  const int shift = e + 1 + s;
  if (shift >= 0) {
    v <<= shift;
  } else {
    v = -shift >= 128 ? 0 : v >> -shift;
  }
  if (s < 0) v /= powers_of_5[-s];  // a floor of a floor is the floor of the whole quotient
  return v;
}

// m * 2^e * 10^s rounded to an integer, halves away from zero.
std::uint64_t rounded_scaled(std::uint32_t m, int e, int s) {
  return static_cast<std::uint64_t>((twice_scaled(m, e, s) + 1) >> 1);
}

// Writes exactly `count` digits of v (leading zeros included) ending just before `end`.
void put_digits(char* end, std::uint64_t v, int count) {
  for (int i = 0; i < count; ++i) {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

int digit_count(std::uint64_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// Fixed notation with six significant digits, or false when the magnitude needs scientific
// notation. The digit count before the point is taken after rounding.
bool append_fixed_notation(std::string& out, std::uint32_t bits, Binary b) {
  if (bits >= million_bits) return false;
  int k = 0;  // digits before the point
  if (bits < one_bits) {
    // Below 0.1 unless rounding to seven places after the point reaches 0.1.
    if (rounded_scaled(b.m, b.e, 7) < 1000000) return false;
  } else {
    // 1 <= magnitude < 10^6, so e < 0 and m >> -e is the integer part.
    k = digit_count(b.m >> -b.e);
  }
  std::uint64_t n = rounded_scaled(b.m, b.e, 6 - k);
  if (n >= 1000000) {  // rounding carried into a new leading digit
    ++k;
    if (k > 6) return false;  // reached 10^6: scientific notation of the value itself
    n = rounded_scaled(b.m, b.e, 6 - k);
  }
  char buf[8];
  int len = 0;
  if (k == 0) {
    buf[0] = '0';
    buf[1] = '.';
    put_digits(buf + 8, n, 6);
    len = 8;
  } else {
    put_digits(buf + k, n / small_powers_of_10[6 - k], k);
    buf[k] = '.';
    put_digits(buf + 7, n % small_powers_of_10[6 - k], 6 - k);
    len = 7;
  }
  out.append(buf, len);
  return true;
}

// d.ddddddE+XX: seven significant digits from the exact value.
void append_scientific(std::string& out, Binary b) {
  // The magnitude lies in [2^p, 2^(p+1)); floor((p+1) * log10(2)) is the decimal exponent or one
  // more, never less, which keeps the scaled value below 10^7 and so within 128 bits.
  const int p = b.e + std::bit_width(b.m) - 1;
  int x = ((p + 1) * 78913) >> 18;
  u128 q = twice_scaled(b.m, b.e, 6 - x);
  if (q < 2000000) {  // the scaled value is below 10^6: the exponent was one too large
    --x;
    q = twice_scaled(b.m, b.e, 6 - x);
  }
  std::uint64_t n = static_cast<std::uint64_t>((q + 1) >> 1);
  if (n >= 10000000) {  // 9.9999995 and above rounds to the next power of ten
    n = 1000000;
    ++x;
  }
  char buf[12];
  put_digits(buf + 8, n % 1000000, 6);
  buf[0] = static_cast<char>('0' + n / 1000000);
  buf[1] = '.';
  buf[8] = 'E';
  buf[9] = x < 0 ? '-' : '+';
  put_digits(buf + 12, static_cast<std::uint64_t>(x < 0 ? -x : x), 2);  // -45 <= x <= 38
  out.append(buf, 12);
}

// The decimal digits of an integer magnitude.
void append_magnitude(std::string& out, std::uint32_t magnitude) {
  char buf[10];
  int n = 0;
  do {
    buf[9 - n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  out.append(buf + 10 - n, n);
}

std::uint32_t magnitude_of(std::int32_t value) {
  // Unsigned negation keeps INT32_MIN.
  return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

void append_asterisks(std::string& out, int width) {
  out.append(width, '*');
}

// The next decimal of the binary fraction f / 2^k, which stays below 2^k. Multiplying by 5 and
// halving the denominator instead of multiplying by 10 keeps f below 2^115 for every float.
int next_fraction_digit(u128& f, int& k) {
  if (k == 0) return 0;
  f *= 5;
  --k;
  if (k >= 128) return 0;  // f < 2^115 <= 2^k
  const int digit = static_cast<int>(f >> k);
  f &= (u128{1} << k) - 1;
  return digit;
}

}  // namespace

void add_text(FreeFormRecord& record, std::string_view text) {
  if (record.after_number) record.line.push_back(' ');
  record.line.append(text);
  record.after_number = false;
}

void add_integer(FreeFormRecord& record, std::int32_t value) {
  record.line.append(value < 0 ? " -" : "  ");
  append_magnitude(record.line, magnitude_of(value));
  record.after_number = true;
}

void add_real(FreeFormRecord& record, float value) {
  append_free_form_real(record.line, value);
  record.after_number = true;
}

void add_text_field(std::string& line, std::string_view text, int width) {
  if (width <= 0) return;
  const std::size_t w = static_cast<std::size_t>(width);
  if (text.size() >= w) {
    line.append(text.substr(0, w));
  } else {
    line.append(w - text.size(), ' ');
    line.append(text);
  }
}

void add_integer_field(std::string& line, std::int32_t value, int width) {
  if (width <= 0) return;
  std::string digits;
  if (value < 0) digits.push_back('-');
  append_magnitude(digits, magnitude_of(value));
  if (static_cast<int>(digits.size()) > width) {
    append_asterisks(line, width);
  } else {
    line.append(static_cast<std::size_t>(width) - digits.size(), ' ');
    line.append(digits);
  }
}

void add_real_field(std::string& line, float value, int width, int decimals) {
  append_fixed_real(line, value, width, decimals);
}

void append_free_form_real(std::string& out, float value) {
  const std::uint32_t raw = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t bits = raw & ~sign_bit;
  if (bits > infinity_bits) {
    out.append("  NaN");
  } else if (bits == infinity_bits) {
    out.append(raw != bits ? " -Infinity" : "  Infinity");
  } else if (bits == 0) {
    out.append("  0.000000");  // negative zero too
  } else {
    out.append(raw != bits ? " -" : "  ");
    const Binary b = decompose(bits);
    if (!append_fixed_notation(out, bits, b)) append_scientific(out, b);
  }
}

// One function on purpose: its steps share the digit buffer and the carry of the rounding, and the
// whole is what dev/float_check compares with an exact expansion for every float.
void append_fixed_real(std::string& out, float value, int width, int decimals) {
  if (width <= 0) return;
  const std::uint32_t raw = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t bits = raw & ~sign_bit;
  const bool negative = raw != bits;
  if (bits >= infinity_bits) {
    std::string_view word;
    if (bits > infinity_bits) {
      word = "NaN";
    } else if (!negative) {
      word = width >= 8 ? "Infinity" : "Inf";
    } else {
      word = width >= 9 ? "-Infinity" : "-Inf";
    }
    if (static_cast<int>(word.size()) > width) {
      append_asterisks(out, width);
    } else {
      out.append(static_cast<std::size_t>(width) - word.size(), ' ');
      out.append(word);
    }
    return;
  }
  // The point and the decimals alone must fit.
  if (decimals < 0 || decimals >= width) {
    append_asterisks(out, width);
    return;
  }

  // The magnitude as an exact integer part and an exact binary fraction frac / 2^k.
  u128 integer = 0;
  u128 frac = 0;
  int k = 0;
  if (bits != 0) {
    const Binary b = decompose(bits);
    if (b.e >= 0) {
      integer = u128{b.m} << b.e;
    } else {
      k = -b.e;
      integer = k >= 32 ? 0 : b.m >> k;
      frac = k >= 32 ? b.m : b.m & ((1u << k) - 1);
    }
  }
  const int integer_room = width - 1 - decimals;  // the sign aside
  if (integer_room <= 38 && integer >= powers_of_10[integer_room]) {
    append_asterisks(out, width);
    return;
  }

  // The digits: the integer part (none when it is 0), the point, the decimals. A float has at most
  // 149 decimals, so beyond 150 all are zeros and need no rounding. Three places before the
  // integer digits take a carry, a leading 0 and a minus sign.
  constexpr int max_computed = 150;
  char buf[3 + 39 + 1 + max_computed];
  char* const point = buf + 3 + 39;
  char* first = point;
  if (integer <= UINT64_MAX) {
    for (std::uint64_t v = static_cast<std::uint64_t>(integer); v != 0; v /= 10) {
      *--first = static_cast<char>('0' + v % 10);
    }
  } else {
    for (u128 v = integer; v != 0; v /= 10) *--first = static_cast<char>('0' + int(v % 10));
  }
  *point = '.';
  const int n_frac = decimals < max_computed ? decimals : max_computed;
  char* const end = point + 1 + n_frac;
  for (char* p = point + 1; p != end; ++p) {
    *p = static_cast<char>('0' + next_fraction_digit(frac, k));
  }
  const int next = decimals <= max_computed ? next_fraction_digit(frac, k) : 0;
  // The expansion is exact, so a dropped part of at least half a unit starts with a 5 or more.
  if (next >= 5) {
    for (char* p = end;;) {
      if (p == first) {  // all nines: a new leading digit
        *--first = '1';
        break;
      }
      --p;
      if (*p == '.') continue;
      if (*p != '9') {
        ++*p;
        break;
      }
      *p = '0';
    }
  }
  bool zero = true;
  for (const char* c = first; c != end; ++c) zero = zero && (*c == '0' || *c == '.');

  const bool minus = negative && !zero;
  int len = int{minus} + static_cast<int>(end - first) + (decimals - n_frac);
  if (len > width) {
    append_asterisks(out, width);
    return;
  }
  if (first == point && len < width) {  // a 0 before the point when there is room
    *--first = '0';
    ++len;
  }
  if (minus) *--first = '-';
  out.append(static_cast<std::size_t>(width - len), ' ');
  out.append(first, static_cast<std::size_t>(end - first));
  out.append(static_cast<std::size_t>(decimals - n_frac), '0');
}

namespace {

// Counts and exponents are saturated here; far beyond any decision they feed, yet small enough
// that adding a line length to them cannot overflow 64 bits.
constexpr std::int64_t saturation = 100'000'000'000'000'000;

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_lower(std::string_view word, std::string_view lower_word) {
  if (word.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(word[i]) != lower_word[i]) return false;
  }
  return true;
}

}  // namespace

std::int64_t saturating_digits(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v >= saturation) return saturation;
  }
  return v;
}

std::string_view parse_integer(std::string_view word, std::int32_t& out) {
  std::size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) ++i;
  if (i == word.size()) return illegal_number;
  for (std::size_t k = i; k < word.size(); ++k) {
    if (!is_digit(word[k])) return illegal_number;
  }
  std::int64_t v = saturating_digits(word.substr(i));
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return integer_out_of_range;
  out = static_cast<std::int32_t>(v);
  return {};
}

namespace {

// inf, infinity, nan and nan(chars), without the sign; false for any other word.
bool parse_special(std::string_view word, float& out) {
  if (equals_lower(word, "inf") || equals_lower(word, "infinity")) {
    out = std::numeric_limits<float>::infinity();
    return true;
  }
  if (word.size() < 3 || !equals_lower(word.substr(0, 3), "nan")) return false;
  std::string_view rest = word.substr(3);
  if (!rest.empty()) {
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return false;
    for (char c : rest.substr(1, rest.size() - 2)) {
      const char l = lower(c);
      if (!is_digit(c) && !(l >= 'a' && l <= 'z') && c != '_') return false;
    }
  }
  out = std::numeric_limits<float>::quiet_NaN();
  return true;
}

// The value of digits x 10^exponent when the digits, leading zeros left out, are an integer
// w <= 2^24 and |e| <= 10 for the value's exponent e: then w and 10^|e| are exact floats, and
// one float multiplication or division rounds the exact value to the nearest float (ties to
// even) as the general conversion does. Most shifts and tolerances take this path; false for
// the others.
bool small_real(std::string_view int_digits, std::string_view frac_digits, std::int64_t exponent,
                float& out) {
  static constexpr float power_of_10[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                            1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  std::uint32_t w = 0;
  int n = 0;
  for (const std::string_view part : {int_digits, frac_digits}) {
    for (const char c : part) {
      if (w == 0 && c == '0') continue;
      if (++n > 8) return false;  // w < 10^8 cannot overflow
      w = w * 10 + static_cast<std::uint32_t>(c - '0');
    }
  }
  const std::int64_t e = exponent - static_cast<std::int64_t>(frac_digits.size());
  if (w > (std::uint32_t{1} << 24) || e < -10 || e > 10) return false;
  const float value = static_cast<float>(w);
  out = e < 0 ? value / power_of_10[-e] : value * power_of_10[e];
  return true;
}

// The value of a real word, or 0 with `fault` set. One pass over the word (sign, digits, exponent,
// then the significant digits) kept whole, as dev/float_check verifies it around every midpoint.
float real_value(std::string_view word, std::string_view& fault) {
  std::size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) ++i;
  const auto apply_sign = [negative](float v) { return negative ? -v : v; };

  float special = 0.0f;
  if (parse_special(word.substr(i), special)) return apply_sign(special);

  const std::size_t int_begin = i;
  while (i < word.size() && is_digit(word[i])) ++i;
  const std::string_view int_digits = word.substr(int_begin, i - int_begin);
  std::string_view frac_digits;
  if (i < word.size() && word[i] == '.') {
    const std::size_t frac_begin = ++i;
    while (i < word.size() && is_digit(word[i])) ++i;
    frac_digits = word.substr(frac_begin, i - frac_begin);
  }
  if (int_digits.empty() && frac_digits.empty()) {
    fault = illegal_number;
    return 0.0f;
  }
  std::int64_t exponent = 0;
  if (i < word.size()) {
    const char l = lower(word[i]);
    if (l != 'e' && l != 'd') {
      fault = illegal_number;
      return 0.0f;
    }
    ++i;
    const bool exp_negative = i < word.size() && word[i] == '-';
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    const std::size_t exp_begin = i;
    while (i < word.size() && is_digit(word[i])) ++i;
    if (i == exp_begin || i != word.size()) {
      fault = illegal_number;
      return 0.0f;
    }
    exponent = saturating_digits(word.substr(exp_begin));
    if (exp_negative) exponent = -exponent;
  }

  float small = 0.0f;
  if (small_real(int_digits, frac_digits, exponent, small)) return apply_sign(small);

  // The value is digits x 10^exponent with digits = int_digits frac_digits, reduced to its
  // significant digits so that the size of the text does not matter.
  std::string digits;
  digits.reserve(int_digits.size() + frac_digits.size());
  digits.append(int_digits).append(frac_digits);
  exponent -= static_cast<std::int64_t>(frac_digits.size());
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return apply_sign(0.0f);
  const std::size_t last = digits.find_last_not_of('0');
  exponent += static_cast<std::int64_t>(digits.size() - 1 - last);
  std::string_view significant = std::string_view(digits).substr(first, last - first + 1);
  const std::int64_t leading = exponent + static_cast<std::int64_t>(significant.size()) - 1;
  // 10^39 is beyond the largest float; below 10^-46 is less than half the smallest denormal.
  if (leading >= 39) return apply_sign(std::numeric_limits<float>::infinity());
  if (leading <= -47) return apply_sign(0.0f);

  // No float nor a midpoint between two floats has more than 112 significant digits, so 200
  // digits and one non-zero sticky digit for the rest decide the rounding as the whole text does.
  std::string text(significant.substr(0, 200));
  if (significant.size() > 200) {
    text.push_back('1');
    exponent += static_cast<std::int64_t>(significant.size()) - 201;
  }
  text.push_back('e');
  text.append(std::to_string(exponent));
  float value = 0.0f;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    value = leading > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  }
  return apply_sign(value);
}

}  // namespace

std::string_view parse_real(std::string_view word, float& out) {
  std::string_view fault;
  const float value = real_value(word, fault);
  if (fault.empty()) out = value;
  return fault;
}

}  // namespace xpassign
