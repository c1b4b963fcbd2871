/*
 * Cuts a text into lines, lines into words, and words into numbers or pieces of an error message.
 * LineCursor holds the only state, a position and a line number; the rest are plain functions. The
 * views handed out by next, split_words and trim point into the caller's text, so that text must
 * outlive them. Letter case is folded for ASCII letters only.
 */
#include "peaklists/reader_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "io/text.h"

namespace xpassign::peaks {

bool LineCursor::next(std::string_view& line) {
  if (number == 0 && pos == 0 && text.substr(0, 3) == "\xef\xbb\xbf") pos = 3;  // a byte-order mark
  if (pos >= text.size()) return false;
  std::size_t end = pos;
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  line = text.substr(pos, end - pos);
  pos = end;
  // A last line without a line end is still returned, and a final line end opens no extra empty
  // line: "a\n" is one line.
  if (pos < text.size()) {
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
    ++pos;
  }
  ++number;
  return true;
}

bool is_blank(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
  // blanks, which would break UTF-8 words.
  return static_cast<unsigned char>(c) <= ' ' && c != '\0';
}

std::vector<std::string_view> split_words(std::string_view line, char also) {
  std::vector<std::string_view> words;
  auto separates = [&](char c) { return is_blank(c) || c == also; };
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && separates(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !separates(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

static char lower_char(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_char(a[i]) != lower_char(b[i])) return false;
  }
  return true;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equal_nocase(s.substr(0, prefix.size()), prefix);
}

bool parse_number(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  // from_chars also takes "inf" and "nan"; a position must be a number.
  char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
  if (!(first == '.' || (first >= '0' && first <= '9'))) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The number must reach the end of the text, so "1.5x" fails; value then already holds 1.5 and
  // must not be used.
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

std::string shown(std::string_view text) {
  std::string out(1, '\'');
  out += clipped(text);
  out += '\'';
  return out;
}

std::string clipped(std::string_view text) {
  constexpr std::size_t max_shown = 40;
  // With a two-byte character at bytes 39 and 40 of a longer text, cut goes from 40 back to 39. A
  // UTF-8 character has at most four bytes, so three steps back are enough.
  std::size_t cut = std::min(text.size(), max_shown);
  // Never inside a character of several bytes: the cut goes back to the start of it.
  const auto continues = [&](std::size_t i) {
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80;
  };
  while (cut > max_shown - 3 && continues(cut)) --cut;
  std::string out = escaped(text.substr(0, cut));
  if (text.size() > max_shown) out += "...";
  return out;
}

}  // namespace xpassign::peaks
