// Free-form reads and fixed-width text reads of a channel's lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "io/channel.h"

namespace xpassign {

enum class ItemKind { integer, real, text };

// One item of a free-form read. A text target always holds exactly `width` characters.
struct ReadItem {
  ItemKind kind = ItemKind::integer;
  std::int32_t* integer = nullptr;
  float* real = nullptr;
  std::string* text = nullptr;
  int width = 0;
};

inline ReadItem integer_item(std::int32_t& v) {
  return {ItemKind::integer, &v, nullptr, nullptr, 0};
}
inline ReadItem real_item(float& v) {
  return {ItemKind::real, nullptr, &v, nullptr, 0};
}
inline ReadItem text_item(std::string& v, int width) {
  return {ItemKind::text, nullptr, nullptr, &v, width};
}

// A free-form read in progress, for reads whose number of items is only known while reading
// (a crosspeak record): begin, take the items one by one, end. The rest of the line on which the
// read stopped is discarded; the next read starts on the following line.
struct FreeFormRead {
  InputChannel* in = nullptr;
  std::string line;              // the line being read
  std::size_t pos = 0;           // position in `line`
  bool have_line = false;        // false until the first item needs a line
  bool ended = false;            // a slash ended the read: later items keep their contents
  std::int64_t repeat_left = 0;  // items still to receive the repeated value
  bool repeat_empty = false;     // the repeated value is an empty value ("r*")
  bool repeat_quoted = false;    // the repeated value was a quoted text
  std::string repeat_value;      // the repeated value's characters
};

FreeFormRead begin_free_form_read(InputChannel& in);
void read_item(FreeFormRead& read, const ReadItem& item);
void end_free_form_read(FreeFormRead& read);

// One whole free-form read of the given items.
void free_form_read(InputChannel& in, std::span<const ReadItem> items);

// The first `width` characters of the next line, padded with blanks; the rest of the line is
// discarded.
std::string fixed_text_read(InputChannel& in, int width);

}  // namespace xpassign
