// The layout of a result line, shared by the program that writes result files and the
// companions that read them: fixed fields with nothing between them.
#pragma once

#include <cstdint>

namespace xpassign {

inline constexpr int result_code_width = 2;      // the residue's one-letter code
inline constexpr int result_residue_width = 4;   // the residue number
inline constexpr int result_peak_width = 4;      // a data set's crosspeak number
inline constexpr int result_value_width = 8;     // each of its values ...
inline constexpr int result_value_decimals = 1;  // ... with one decimal

// The characters of a line of nspec data sets showing nvalue values each.
inline std::int64_t result_line_length(std::int64_t nspec, std::int64_t nvalue) {
  return result_code_width + result_residue_width +
         nspec * (result_peak_width + result_value_width * nvalue);
}

}  // namespace xpassign
