// Small text helpers shared by the readers: lines with their numbers, numbers, names in messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xpassign::peaks {

// Splits a text into lines; a line ends at "\n", "\r\n" or a lone "\r" (files from every system).
// A UTF-8 byte-order mark at the start is no part of the first line.
struct LineCursor {
  std::string_view text;
  std::size_t pos = 0;
  int number = 0;  // of the line last returned
  bool next(std::string_view& line);
};

// The blank-separated words of a line (blanks: space, tab, and the other control characters but
// NUL), with one more separator character when given.
std::vector<std::string_view> split_words(std::string_view line, char also = ' ');

bool is_blank(char c);
std::string_view trim(std::string_view s);
std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);
bool equal_nocase(std::string_view a, std::string_view b);
bool starts_with_nocase(std::string_view s, std::string_view prefix);

// A finite decimal number, the whole text (an optional sign, digits, point, exponent).
bool parse_number(std::string_view text, double& value);

// A text as it may stand in an error line: quoted, escaped as every error line is (io/text.h),
// long ones cut.
std::string shown(std::string_view text);
// The same without the quotes (for tags and names, which hold no blanks).
std::string clipped(std::string_view text);

}  // namespace xpassign::peaks
