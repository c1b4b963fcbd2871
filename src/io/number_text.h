// The number codecs as pure string functions: free-form records, fixed fields, both real writers,
// and the free-form value parsers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xpassign {

// A free-form record: one blank, then the items by their kinds.
struct FreeFormRecord {
  std::string line = " ";
  bool after_number = false;
};

void add_text(FreeFormRecord& record, std::string_view text);
void add_integer(FreeFormRecord& record, std::int32_t value);
void add_real(FreeFormRecord& record, float value);

// Fixed fields, appended to `line` with nothing between them.
void add_text_field(std::string& line, std::string_view text, int width);
void add_integer_field(std::string& line, std::int32_t value, int width);
void add_real_field(std::string& line, float value, int width, int decimals);

// The characters of a real in a free-form record, its leading blanks or minus sign included.
void append_free_form_real(std::string& out, float value);
// A real rounded to `decimals` places, right-justified in `width` characters, or asterisks (also
// for negative `decimals`). A width of 0 or less writes nothing, in every fixed field.
void append_fixed_real(std::string& out, float value, int width, int decimals);

// Why a free-form value is not the number asked for.
inline constexpr std::string_view illegal_number = "Illegal character in numeric input";
inline constexpr std::string_view integer_out_of_range = "Integer out of range in numeric input";

// A free-form value (one word) as an integer or a real. The result is the failure text, empty
// when the word is a number; `out` is set only then.
std::string_view parse_integer(std::string_view word, std::int32_t& out);
std::string_view parse_real(std::string_view word, float& out);

// The value of a run of decimal digits, saturated far beyond any count a reader acts on.
std::int64_t saturating_digits(std::string_view digits);

}  // namespace xpassign
