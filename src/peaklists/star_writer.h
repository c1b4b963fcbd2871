// Writes STAR files (NEF, NMR-STAR) that parse_star reads back value for value: every value bare
// when that is safe, else in single or double quotes, else as a text field; items and loop
// columns aligned.
#pragma once

#include <string>

#include "peaklists/star.h"

namespace xpassign::peaks {

// The value as it stands in the file. A value that STAR cannot hold (a carriage return, a line
// that begins with ';' in a text of several lines) is a std::invalid_argument.
std::string star_token(const StarValue& value);

// The whole file; names and tags with blanks in them are std::invalid_argument. Line numbers of
// the values are not used.
std::string write_star(const StarFile& star);

// A value that is not null, and the null "." (inapplicable, as NEF writes an empty cell).
StarValue star_text(std::string text);
StarValue star_null();

}  // namespace xpassign::peaks
