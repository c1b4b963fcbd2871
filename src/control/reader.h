// Reading answers and input files: lines, free-form reads and fixed-width text reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace xpassign {

// Standard input or the one open input file, cut into lines at line feeds. Carriage returns are
// dropped wherever they stand; a last line without its line feed is a line like any other.
struct InputChannel {
  std::FILE* file = nullptr;
  std::string label;  // how error lines name the channel: "standard input" or "file 'x.txt'"
  bool owns_file = false;
  bool at_end = false;
};

InputChannel stdin_channel();

// Opens the named file for reading. The name is the stored text without the blanks (spaces) at
// both ends. An empty name is "Bad file specification"; a file that is missing, is a directory or
// cannot be read stops the program with the system's reason. Nothing is ever created.
InputChannel open_input(std::string_view stored_name);
void close_input(InputChannel& in);

// Closes the channel when the stage that opened it ends, also when a failure thrown by fatal()
// leaves the stage (in-process runs must not keep the file open).
struct InputCloser {
  InputChannel& in;
  ~InputCloser() { close_input(in); }
};

// The next line of the channel, without its line feed and carriage returns; false at the end.
bool next_line(InputChannel& in, std::string& line);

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

// The stored text without the blanks at both ends: the name under which a file is opened.
std::string_view trimmed_name(std::string_view stored_name);

}  // namespace xpassign
