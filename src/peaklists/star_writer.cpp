/*
 * Turns a tree of STAR blocks, frames, items and loops into text, built up in one string. The walk
 * goes from block to frame to contents, and every value passes through star_token, which picks its
 * quoting. The layout code then goes by the token alone: one that begins with a line end is a text
 * field and breaks the line, the others are padded into columns. A bad name or value throws before
 * any text is returned.
 */
#include "peaklists/star_writer.h"

#include <algorithm>
#include <stdexcept>

#include "peaklists/reader_text.h"

namespace xpassign::peaks {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// data_ and save_ count as prefixes because a name follows them, the others only as whole words:
// "data_x" needs quotes, "loop_1" does not.
bool is_reserved_word(std::string_view v) {
  return starts_with_nocase(v, "data_") || starts_with_nocase(v, "save_") ||
         equal_nocase(v, "loop_") || equal_nocase(v, "stop_") || equal_nocase(v, "global_");
}

bool is_bare_safe(std::string_view v) {
  // The empty case must come first, since front() below needs a character. A text of "." or "?"
  // would read back as null if it stood bare.
  if (v.empty() || v == "." || v == "?" || is_reserved_word(v)) return false;
  if (std::string_view("_#$'\";[]").find(v.front()) != std::string_view::npos) return false;
  return std::none_of(v.begin(), v.end(), is_space);
}

// A quote closes only when whitespace follows it, so the value must hold no such pair.
bool fits_quotes(std::string_view v, char quote) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\n' || v[i] == '\r') return false;
    // The text a' b cannot stand in single quotes, while 5'-end can. A quote at the very end
    // passes, since the closing quote follows it and not whitespace.
    if (v[i] == quote && i + 1 < v.size() && is_space(v[i + 1])) return false;
  }
  return true;
}

bool is_text_field(const std::string& token) {
  return !token.empty() && token.front() == '\n';
}

void check_name(const std::string& what, const std::string& name) {
  if (name.empty() || std::any_of(name.begin(), name.end(), is_space)) {
    throw std::invalid_argument(what + " '" + name + "' is empty or holds blanks");
  }
}

void write_items(const StarFrame& frame, const std::string& indent, std::string& out) {
  std::size_t width = 0;
  for (const StarItem& item : frame.items) width = std::max(width, item.tag.size());
  for (const StarItem& item : frame.items) {
    check_name("tag", item.tag);
    std::string token = star_token(item.value);
    out += indent + item.tag;
    if (is_text_field(token)) {
      out += token + "\n";
    } else {
      // The width is that of the longest tag, so the subtraction cannot wrap below zero.
      out += std::string(width - item.tag.size() + 2, ' ') + token + "\n";
    }
  }
}

void write_loop(const StarLoop& loop, const std::string& indent, std::string& out) {
  if (loop.tags.empty() || loop.values.size() % loop.tags.size() != 0) {
    throw std::invalid_argument("a loop without tags or with a part row");
  }
  out += "\n" + indent + "loop_\n";
  for (const std::string& tag : loop.tags) {
    check_name("tag", tag);
    out += indent + "   " + tag + "\n";
  }
  out += "\n";
  std::vector<std::string> tokens;
  tokens.reserve(loop.values.size());
  std::vector<std::size_t> width(loop.tags.size(), 0);
  for (std::size_t i = 0; i < loop.values.size(); ++i) {
    tokens.push_back(star_token(loop.values[i]));
    if (!is_text_field(tokens.back())) {
      // Values lie row after row, so with 3 tags value 7 is in column 1. Text fields do not widen
      // a column, as they stand on lines of their own.
      width[i % loop.tags.size()] = std::max(width[i % loop.tags.size()], tokens.back().size());
    }
  }
  for (std::size_t row = 0; row < loop.rows(); ++row) {
    std::string line = indent + "   ";
    bool pending = false;  // values on the line (a text field ends it)
    for (std::size_t col = 0; col < loop.tags.size(); ++col) {
      const std::string& token = tokens[row * loop.tags.size() + col];
      if (is_text_field(token)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // After pending values the token's leading line end closes their line. With nothing
        // pending, out already ends in a line end, so that character is dropped to avoid a blank
        // line.
        out += (pending ? line + token : token.substr(1)) + "\n";
        line = indent + "   ";
        pending = false;
        continue;
      }
      line += token;
      pending = true;
      if (col + 1 < loop.tags.size()) line += std::string(width[col] - token.size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (pending) out += line + "\n";
  }
  out += indent + "stop_\n";
}

void write_contents(const StarFrame& frame, const std::string& indent, std::string& out) {
  write_items(frame, indent, out);
  for (const StarLoop& loop : frame.loops) write_loop(loop, indent, out);
}

}  // namespace

StarValue star_text(std::string text) {
  return StarValue{std::move(text), false, 0};
}

StarValue star_null() {
  return StarValue{".", true, 0};
}

std::string star_token(const StarValue& value) {
  if (value.null) return value.text == "?" ? "?" : ".";
  const std::string& v = value.text;
  if (is_bare_safe(v)) return v;
  // The quote the value does not hold first: "the atom's" reads back in every STAR parser,
  // also in those that end a quoted value at any quote of its kind.
  const bool apostrophe = v.find('\'') != std::string::npos;
  if (!apostrophe && fits_quotes(v, '\'')) return "'" + v + "'";
  if (v.find('"') == std::string::npos && fits_quotes(v, '"')) return "\"" + v + "\"";
  // Only values with both kinds of quote or a line break get here. The text 5' "x" ends up in
  // double quotes: a blank follows its apostrophe but neither of its double quotes.
  if (fits_quotes(v, '\'')) return "'" + v + "'";
  if (fits_quotes(v, '"')) return "\"" + v + "\"";
  if (v.find('\r') != std::string::npos) {
    throw std::invalid_argument("a value with a carriage return cannot be written in a STAR file");
  }
  // Such a line would end the text field early. A ';' at the very start of the value is not caught
  // here; the return below deals with it.
  if (v.find("\n;") != std::string::npos) {
    throw std::invalid_argument(
        "a value with a line beginning with ';' cannot be written in a STAR file");
  }
  // A text field on lines of its own; the line end after the opening ';' is not part of it, so
  // a value that begins with ';' starts on the opening line instead.
  return v.front() == ';' ? "\n;" + v + "\n;" : "\n;\n" + v + "\n;";
}

std::string write_star(const StarFile& star) {
  std::string out;
  for (const StarBlock& block : star.blocks) {
    check_name("data block", block.name);
    out += "data_" + block.name + "\n";
    if (!block.top.items.empty() || !block.top.loops.empty()) {
      out += "\n";
      write_contents(block.top, "", out);
    }
    for (const StarFrame& frame : block.frames) {
      check_name("save frame", frame.name);
      out += "\nsave_" + frame.name + "\n";
      write_contents(frame, "   ", out);
      // A bare save_ closes the frame.
      out += "save_\n";
    }
    out += "\n";
  }
  return out;
}

}  // namespace xpassign::peaks
