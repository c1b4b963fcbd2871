#include "io/free_form_read.h"

#include "io/fatal.h"
#include "io/text.h"

namespace xpassign {

namespace {

constexpr std::string_view past_end = "Attempt to read past end of file";

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '/';
}
std::string fit(std::string_view text, int width) {
  const std::size_t n = width > 0 ? static_cast<std::size_t>(width) : 0;
  std::string out(text.substr(0, n));
  out.resize(n, ' ');
  return out;
}

// Fetches the next line of the read; no line left is the end-of-input failure.
void fetch_line(FreeFormRead& read) {
  if (!next_line(*read.in, read.line)) fail_reading(*read.in, past_end, ReadPlace::past_end);
  read.pos = 0;
  read.have_line = true;
}

// After a value: blanks, tabs and at most one comma, on this line only.
void skip_separator(FreeFormRead& read) {
  const std::string& s = read.line;
  while (read.pos < s.size() && is_blank(s[read.pos])) ++read.pos;
  if (read.pos < s.size() && s[read.pos] == ',') {
    ++read.pos;
    while (read.pos < s.size() && is_blank(s[read.pos])) ++read.pos;
  }
}

// A quoted text starting at the opening quote; a doubled quote is one quote character, and the
// text goes on over line ends without adding a character.
std::string take_quoted(FreeFormRead& read) {
  const char quote = read.line[read.pos++];
  std::string value;
  for (;;) {
    if (read.pos >= read.line.size()) {
      fetch_line(read);
      continue;
    }
    const std::size_t close = read.line.find(quote, read.pos);
    if (close == std::string::npos) {
      value.append(read.line, read.pos);
      read.pos = read.line.size();
      continue;
    }
    value.append(read.line, read.pos, close - read.pos);
    read.pos = close + 1;
    if (read.pos < read.line.size() && read.line[read.pos] == quote) {
      value.push_back(quote);
      ++read.pos;
      continue;
    }
    return value;
  }
}

// A loop over the characters: find_first_of searched the four separators once per character.
std::string_view take_word(FreeFormRead& read) {
  const std::size_t begin = read.pos;
  std::size_t end = begin;
  while (end < read.line.size() && !is_separator(read.line[end])) ++end;
  read.pos = end;
  return std::string_view(read.line).substr(begin, end - begin);
}

void store(const InputChannel& in, const ReadItem& item, std::string_view value, bool quoted) {
  std::string_view fault;
  switch (item.kind) {
    case ItemKind::integer:
      fault = quoted ? illegal_number : parse_integer(value, *item.integer);
      break;
    case ItemKind::real:
      fault = quoted ? illegal_number : parse_real(value, *item.real);
      break;
    case ItemKind::text:
      *item.text = fit(value, item.width);
      break;
  }
  if (!fault.empty()) fail_reading(in, fault, ReadPlace::line, value);
}

}  // namespace

FreeFormRead begin_free_form_read(InputChannel& in) {
  FreeFormRead read;
  read.in = &in;
  return read;
}

void read_item(FreeFormRead& read, const ReadItem& item) {
  if (read.ended) return;
  if (read.repeat_left > 0) {
    --read.repeat_left;
    if (!read.repeat_empty) store(*read.in, item, read.repeat_value, read.repeat_quoted);
    return;
  }
  if (!read.have_line) fetch_line(read);
  for (;;) {
    while (read.pos < read.line.size() && is_blank(read.line[read.pos])) ++read.pos;
    if (read.pos < read.line.size()) break;
    fetch_line(read);
  }
  const std::string& s = read.line;
  if (s[read.pos] == ',') {  // an empty value: the item keeps its content
    ++read.pos;
    return;
  }
  if (s[read.pos] == '/') {
    ++read.pos;
    read.ended = true;
    return;
  }

  // A repeat count: a positive decimal count and an asterisk directly before the value.
  std::int64_t count = 1;
  std::size_t star = read.pos;
  while (star < s.size() && is_digit(s[star])) ++star;
  if (star > read.pos && star < s.size() && s[star] == '*') {
    const std::int64_t r = saturating_digits(std::string_view(s).substr(read.pos, star - read.pos));
    if (r > 0) {
      count = r;
      read.pos = star + 1;
      if (read.pos == s.size() || is_separator(s[read.pos])) {
        read.repeat_empty = true;
        read.repeat_left = count - 1;
        skip_separator(read);
        return;
      }
    }
  }

  const bool quoted = item.kind == ItemKind::text && (s[read.pos] == '\'' || s[read.pos] == '"');
  if (quoted) {
    read.repeat_value = take_quoted(read);
  } else {
    read.repeat_value.assign(take_word(read));
  }
  read.repeat_quoted = quoted;
  read.repeat_empty = false;
  read.repeat_left = count - 1;
  skip_separator(read);
  store(*read.in, item, read.repeat_value, quoted);
}

void end_free_form_read(FreeFormRead& read) {
  // The rest of the line the read stopped on was taken with the line: it is simply dropped.
  read.line.clear();
  read.pos = 0;
  read.have_line = false;
  read.ended = false;
  read.repeat_left = 0;
  read.repeat_empty = false;
  read.repeat_quoted = false;
  read.repeat_value.clear();
}

void free_form_read(InputChannel& in, std::span<const ReadItem> items) {
  FreeFormRead read = begin_free_form_read(in);
  for (const ReadItem& item : items) read_item(read, item);
  end_free_form_read(read);
}

std::string fixed_text_read(InputChannel& in, int width) {
  std::string line;
  if (!next_line(in, line)) fail_reading(in, past_end, ReadPlace::past_end);
  return fit(line, width);
}

}  // namespace xpassign
