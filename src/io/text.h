// Character classes and small texts shared by every reader and writer of this project.
#pragma once

#include <string>
#include <string_view>

namespace xpassign {

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A count of hundredths as a decimal with two places: 100 is "1.00", 5 is "0.05".
inline std::string two_decimal_text(long long hundredths) {
  std::string digits = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + "." + (digits.size() < 2 ? "0" : "") + digits;
}

// The text as an error line shows it: a byte below 0x20, 0x7f, or a byte that does not belong to a
// whole UTF-8 character becomes \xHH (a NUL byte \x00); everything else stays as it is.
std::string escaped(std::string_view text);

}  // namespace xpassign
