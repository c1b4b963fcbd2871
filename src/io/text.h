// Character classes and small texts shared by every reader and writer of this project.
#pragma once

#include <string>

namespace xpassign {

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A count of hundredths as a decimal with two places: 100 is "1.00", 5 is "0.05".
inline std::string two_decimal_text(long long hundredths) {
  std::string digits = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + "." + (digits.size() < 2 ? "0" : "") + digits;
}

}  // namespace xpassign
