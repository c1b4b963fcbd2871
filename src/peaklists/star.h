// The STAR syntax of NEF and NMR-STAR files: data blocks holding save frames, tag-value items and
// loops. The parser keeps every value's text and line and knows nothing of what the tags mean.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xpassign::peaks {

struct StarValue {
  std::string text;   // without its quotes or semicolons
  bool null = false;  // a bare "." (inapplicable) or "?" (unknown); a quoted '.' is text
  int line = 0;
};

struct StarItem {
  std::string tag;  // with its leading underscore, as written
  StarValue value;
  int line = 0;
};

struct StarLoop {
  std::vector<std::string> tags;
  std::vector<StarValue> values;  // row after row
  int line = 0;                   // of loop_
  std::size_t rows() const { return tags.empty() ? 0 : values.size() / tags.size(); }
  const StarValue& at(std::size_t row, std::size_t column) const {
    return values[row * tags.size() + column];
  }
  StarValue& at(std::size_t row, std::size_t column) { return values[row * tags.size() + column]; }
};

// A save frame; also the items and loops of a data block outside its frames.
struct StarFrame {
  std::string name;  // after save_
  int line = 0;
  std::vector<StarItem> items;
  std::vector<StarLoop> loops;
};

struct StarBlock {
  std::string name;  // after data_
  int line = 0;
  StarFrame top;
  std::vector<StarFrame> frames;
};

struct StarFile {
  std::vector<StarBlock> blocks;
};

// Values are bare words, quoted ('...' or "...", closed by the quote that whitespace or the line
// end follows) or text fields (from a ';' that begins a line to the next line that begins with
// ';'; a line end right after the opening ';' is not part of the value, line ends become "\n").
// '#' outside a value starts a comment; a global_ block is read and left out. Malformed input
// (an open quote or text field, a loop whose values do not fill its rows, a tag without a value,
// a value without a tag, a frame never closed) is an error naming the line.
StarFile parse_star(std::string_view text, const std::string& file);

// A NEF or NMR-STAR file holds one data block whose save frames have distinct names (the case
// aside): a second block (two files joined) or a second frame of one name is an error naming
// its line.
void check_one_block(const StarFile& star, const std::string& file);

// The same blocks, frames, tags and values (text and nullness) in the same order; lines aside.
bool same_content(const StarFile& a, const StarFile& b);

// Look-ups ignore the case of tags, as STAR does.
const StarItem* find_item(const StarFrame& frame, std::string_view tag);
// The loop whose tags belong to the category ("_nef_peak" finds _nef_peak.position_1, ...).
const StarLoop* find_loop(const StarFrame& frame, std::string_view category);
// The column of a tag given in full ("_nef_peak.height"), or -1.
int find_column(const StarLoop& loop, std::string_view tag);
// The frames of a category, by their sf_category item or else the category of their first tag.
std::vector<const StarFrame*> frames_of_category(const StarFile& star, std::string_view category);

}  // namespace xpassign::peaks
