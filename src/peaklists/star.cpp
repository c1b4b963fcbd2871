/*
 * Parses STAR text into blocks, save frames, items and loops, and offers lookups and comparisons
 * on the result. Lexer holds one current token, and Parser descends from block to frame to loop,
 * looking only at that token. Each read_ method of Parser starts on the first token of its part
 * and returns on the first token after it, so callers must not advance again. Errors are thrown as
 * input_error with a line, and parse_star returns a StarFile with at least one block. The lookups
 * return pointers into the parsed data, which must outlive them.
 */
#include "peaklists/star.h"

#include <cctype>
#include <map>

#include "peaklists/peak_list.h"
#include "peaklists/reader_text.h"

namespace xpassign::peaks {
namespace {

enum class Token { Data, Save, Loop, Stop, Global, Tag, Value, End };

// Narrower than is_blank: other control characters are part of a token here.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_line_end(char c) {
  return c == '\n' || c == '\r';
}

// Reads the text a token at a time, counting lines.
struct Lexer {
  Lexer(std::string_view t, const std::string& f) : text(t), file(f) {
    if (text.substr(0, 3) == "\xef\xbb\xbf") pos = 3;  // a byte-order mark
  }
  std::string_view text;
  // A reference, so the caller's string must outlive the lexer.
  const std::string& file;
  std::size_t pos = 0;
  int line = 1;
  Token kind = Token::End;
  std::string word;  // the tag, the block or frame name, or the value's text
  // Set only for a bare . or ?; the same character in quotes is ordinary text.
  bool null = false;
  // Where the token starts. A text field moves line on while it is read, so errors and values use
  // this one.
  int token_line = 1;

  // Steps over one line end ("\n", "\r\n" or "\r") at pos.
  void skip_line_end() {
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
    ++pos;
    ++line;
  }

  bool at_line_start(std::size_t p) const { return p == 0 || is_line_end(text[p - 1]); }

  // A # starts a comment only where a token could start; inside a bare word such as C#1 it belongs
  // to the word.
  void skip_space_and_comments() {
    while (pos < text.size()) {
      char c = text[pos];
      if (is_line_end(c)) {
        skip_line_end();
      } else if (is_space(c)) {
        ++pos;
      } else if (c == '#') {
        while (pos < text.size() && !is_line_end(text[pos])) ++pos;
      } else {
        return;
      }
    }
  }

  void read_quoted() {
    const char quote = text[pos];
    std::size_t start = ++pos;
    while (true) {
      if (pos >= text.size() || is_line_end(text[pos])) {
        throw input_error(
            file, token_line,
            std::string("a value opened with ") + quote + " is not closed on its line");
      }
      // A quote closes the value only before white space or the end of the text, so 'H5'' gives
      // H5' with its prime.
      if (text[pos] == quote && (pos + 1 >= text.size() || is_space(text[pos + 1]))) break;
      ++pos;
    }
    word.assign(text.substr(start, pos - start));
    ++pos;
    kind = Token::Value;
  }

  void read_text_field() {
    ++pos;  // the opening ';'
    // A line end right after the opening ';' is not part of the value; text on that first line is.
    if (pos < text.size() && is_line_end(text[pos])) skip_line_end();
    word.clear();
    while (true) {
      if (pos >= text.size()) {
        throw input_error(file, token_line, "a text field opened with ';' has no closing ';' line");
      }
      // Reached when the line after the opening ';' starts with the closing one, which gives an
      // empty value.
      if (text[pos] == ';' && at_line_start(pos)) break;
      if (is_line_end(text[pos])) {
        skip_line_end();
        // The line end before the closing ';' is dropped and the others become '\n': the lines
        // ";", "ab", "cd", ";" give "ab\ncd".
        if (pos < text.size() && text[pos] == ';') break;
        word += '\n';
      } else {
        std::size_t start = pos;
        while (pos < text.size() && !is_line_end(text[pos])) ++pos;
        word.append(text.substr(start, pos - start));
      }
    }
    ++pos;  // the closing ';'
    kind = Token::Value;
  }

  void read_bare() {
    std::size_t start = pos;
    while (pos < text.size() && !is_space(text[pos])) ++pos;
    word.assign(text.substr(start, pos - start));
    kind = Token::Value;
    // next() calls this on a character that is not white space, so word has at least one
    // character. Quoted values and text fields do not pass through here, so a value that looks
    // like a tag or keyword must be quoted.
    if (word.front() == '_') {
      kind = Token::Tag;
    } else if (word == "." || word == "?") {
      null = true;
    } else if (starts_with_nocase(word, "data_")) {
      kind = Token::Data;
      word.erase(0, 5);
    } else if (starts_with_nocase(word, "save_")) {
      kind = Token::Save;
      // A bare save_ leaves word empty, and that is how the parser tells the end of a frame from
      // the start of one.
      word.erase(0, 5);
    } else if (equal_nocase(word, "loop_")) {
      kind = Token::Loop;
    } else if (equal_nocase(word, "stop_")) {
      kind = Token::Stop;
    } else if (equal_nocase(word, "global_")) {
      kind = Token::Global;
    }
  }

  void next() {
    skip_space_and_comments();
    token_line = line;
    null = false;
    if (pos >= text.size()) {
      kind = Token::End;
      // A ';' opens a text field only at the start of a line; elsewhere it begins a bare word.
      word.clear();
    } else if (text[pos] == ';' && at_line_start(pos)) {
      read_text_field();
    } else if (text[pos] == '\'' || text[pos] == '"') {
      read_quoted();
    } else {
      read_bare();
    }
  }

  StarValue value() const { return StarValue{word, null, token_line}; }
};

std::string describe(const Lexer& lex) {
  switch (lex.kind) {
    case Token::Data:
      return clipped("data_" + lex.word);
    case Token::Save:
      return clipped("save_" + lex.word);
    case Token::Loop:
      return "loop_";
    case Token::Stop:
      return "stop_";
    case Token::Global:
      return "global_";
    case Token::Tag:
      return "tag " + clipped(lex.word);
    case Token::Value:
      return "value " + shown(lex.word);
    case Token::End:
      break;
  }
  return "the end of the file";
}

struct Parser {
  Lexer lex;

  // Reports the line of the current token. Errors about something begun earlier throw with their
  // own saved line instead.
  [[noreturn]] void fail(const std::string& message) const {
    throw input_error(lex.file, lex.token_line, message);
  }

  // loop_ is the current token; reads its tags and values, and a stop_ if one ends it.
  StarLoop read_loop() {
    StarLoop loop;
    loop.line = lex.token_line;
    lex.next();
    while (lex.kind == Token::Tag) {
      loop.tags.push_back(lex.word);
      lex.next();
    }
    // Also keeps the remainder below from dividing by zero.
    if (loop.tags.empty()) fail("expected the tags of the loop_ after it, found " + describe(lex));
    while (lex.kind == Token::Value) {
      loop.values.push_back(lex.value());
      lex.next();
    }
    // Values are one flat list, row after row: 7 values under 3 tags leave 7 % 3 = 1 over and
    // fail. No values at all pass as a loop of zero rows.
    if (loop.values.size() % loop.tags.size() != 0) {
      throw input_error(lex.file, loop.line,
                        "the loop of " + std::to_string(loop.tags.size()) + " tags has " +
                            std::to_string(loop.values.size()) +
                            " values, not whole rows (the last row has " +
                            std::to_string(loop.values.size() % loop.tags.size()) + ")");
    }
    if (lex.kind == Token::Loop) fail("a loop_ inside a loop: nested loops are not read");
    // stop_ may be left out before a tag, a save_, a new block or the end, but a loop_ directly
    // after the values is refused above.
    if (lex.kind == Token::Stop) lex.next();
    return loop;
  }

  // Items and loops up to the next token that is neither; returns on it.
  void read_contents(StarFrame& frame) {
    while (true) {
      if (lex.kind == Token::Tag) {
        StarItem item{lex.word, {}, lex.token_line};
        lex.next();
        if (lex.kind != Token::Value) {
          throw input_error(
              lex.file, item.line,
              "tag " + clipped(item.tag) + " has no value (found " + describe(lex) + ")");
        }
        item.value = lex.value();
        frame.items.push_back(std::move(item));
        lex.next();
      } else if (lex.kind == Token::Loop) {
        // read_loop already stands on the token after the loop, so no next() follows.
        frame.loops.push_back(read_loop());
      } else if (lex.kind == Token::Value) {
        fail("a value without a tag: " + shown(lex.word));
      } else if (lex.kind == Token::Stop) {
        fail("stop_ without a loop_");
      } else {
        // Save, Data, Global and End are left for the caller to judge.
        return;
      }
    }
  }

  StarBlock read_block() {
    StarBlock block{lex.word, lex.token_line, {}, {}};
    lex.next();
    while (true) {
      // Runs again after each frame, so items and loops between frames join those at the top of
      // the block.
      read_contents(block.top);
      if (lex.kind != Token::Save) return block;
      if (lex.word.empty()) fail("save_ closes no save frame");
      StarFrame frame{lex.word, lex.token_line, {}, {}};
      lex.next();
      read_contents(frame);
      // Only a save_ without a name closes a frame; "save_b" inside frame a is an error reported
      // at the start of a.
      if (lex.kind != Token::Save || !lex.word.empty()) {
        throw input_error(lex.file, frame.line,
                          "save frame " + shown(frame.name) + " is not closed by save_ before " +
                              describe(lex) + " (line " + std::to_string(lex.token_line) + ")");
      }
      block.frames.push_back(std::move(frame));
      lex.next();
    }
  }
};

}  // namespace

StarFile parse_star(std::string_view text, const std::string& file) {
  Parser p{Lexer{text, file}};
  StarFile star;
  // Loads the first token, which the loop and read_block expect to be current.
  p.lex.next();
  while (p.lex.kind != Token::End) {
    if (p.lex.kind == Token::Data || p.lex.kind == Token::Global) {
      bool global = p.lex.kind == Token::Global;
      if (!global && p.lex.word.empty()) p.fail("data_ needs a block name (data_NAME)");
      StarBlock block = p.read_block();
      // A global_ block is parsed, so its errors still count, but its contents are dropped; a file
      // with nothing else fails below.
      if (!global) star.blocks.push_back(std::move(block));
    } else {
      // read_block returns only on data_, global_ or the end, so this catches content before the
      // first block.
      p.fail("expected data_NAME to start a data block, found " + describe(p.lex));
    }
  }
  if (star.blocks.empty()) throw input_error(file, 0, "no data block (data_NAME): not a STAR file");
  return star;
}

void check_one_block(const StarFile& star, const std::string& file) {
  if (star.blocks.size() > 1) {
    const StarBlock& second = star.blocks[1];
    throw input_error(file, second.line,
                      "a second data block " + shown("data_" + second.name) +
                          ": a file holds one data block; give each file on its own");
  }
  std::map<std::string, int> first_line;  // of each frame name, in lower case
  // front() needs at least one block, which parse_star ensures; a StarFile made in code must have
  // one too.
  for (const StarFrame& frame : star.blocks.front().frames) {
    std::string key = frame.name;
    // Names that differ only in case count as the same. The cast matters because tolower is
    // undefined for negative values.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // emplace leaves an existing entry alone, so at->second is the line of the first frame with
    // that name.
    const auto [at, added] = first_line.emplace(key, frame.line);
    if (!added)
      throw input_error(file, frame.line,
                        "a second save frame named " + shown(frame.name) +
                            " (the first is at line " + std::to_string(at->second) + ")");
  }
}

namespace {

bool same_value(const StarValue& a, const StarValue& b) {
  // Lines are not compared, so spacing, comments and the style of quotes make no difference, but a
  // bare . differs from a quoted one.
  return a.null == b.null && a.text == b.text;
}

bool same_frame(const StarFrame& a, const StarFrame& b) {
  // Names, tags and order must match exactly, case included. Comparing sizes first keeps the
  // indexing into b within bounds.
  if (a.name != b.name || a.items.size() != b.items.size() || a.loops.size() != b.loops.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (a.items[i].tag != b.items[i].tag || !same_value(a.items[i].value, b.items[i].value))
      return false;
  }
  for (std::size_t l = 0; l < a.loops.size(); ++l) {
    const StarLoop &x = a.loops[l], &y = b.loops[l];
    if (x.tags != y.tags || x.values.size() != y.values.size()) return false;
    for (std::size_t v = 0; v < x.values.size(); ++v) {
      if (!same_value(x.values[v], y.values[v])) return false;
    }
  }
  return true;
}

}  // namespace

bool same_content(const StarFile& a, const StarFile& b) {
  if (a.blocks.size() != b.blocks.size()) return false;
  for (std::size_t k = 0; k < a.blocks.size(); ++k) {
    const StarBlock &x = a.blocks[k], &y = b.blocks[k];
    if (x.name != y.name || !same_frame(x.top, y.top) || x.frames.size() != y.frames.size())
      return false;
    for (std::size_t f = 0; f < x.frames.size(); ++f) {
      if (!same_frame(x.frames[f], y.frames[f])) return false;
    }
  }
  return true;
}

const StarItem* find_item(const StarFrame& frame, std::string_view tag) {
  for (const StarItem& item : frame.items) {
    if (equal_nocase(item.tag, tag)) return &item;
  }
  return nullptr;
}

const StarLoop* find_loop(const StarFrame& frame, std::string_view category) {
  for (const StarLoop& loop : frame.loops) {
    if (loop.tags.empty()) continue;  // only a loop made in code, never a parsed one
    const std::string& first = loop.tags.front();
    // Only the first tag is tested, and category includes the leading underscore. The '.' right
    // after it keeps "_Peak" from matching "_Peak_list.ID".
    if (first.size() > category.size() && first[category.size()] == '.' &&
        starts_with_nocase(first, category)) {
      return &loop;
    }
  }
  return nullptr;
}

int find_column(const StarLoop& loop, std::string_view tag) {
  for (std::size_t i = 0; i < loop.tags.size(); ++i) {
    // The index is also the offset within a row: column i of row r is values[r * tags.size() + i].
    if (equal_nocase(loop.tags[i], tag)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<const StarFrame*> frames_of_category(const StarFile& star, std::string_view category) {
  std::vector<const StarFrame*> frames;
  for (const StarBlock& block : star.blocks) {
    for (const StarFrame& frame : block.frames) {
      std::string_view of;
      for (const StarItem& item : frame.items) {
        std::string_view tag = item.tag;
        std::size_t dot = tag.find('.');
        if (dot != std::string_view::npos && equal_nocase(tag.substr(dot + 1), "sf_category")) {
          of = item.value.text;
          break;
        }
      }
      // With no category item, or an empty one, the first tag gives the category.
      if (of.empty() && !frame.items.empty()) {
        of = frame.items.front().tag;
        // Drops the underscore and all from the dot on: "_abc.id" has its dot at 4, so substr(1,
        // 3) gives "abc". The category passed in therefore has no underscore, unlike the one for
        // find_loop.
        of = of.substr(1, of.find('.') == std::string_view::npos ? of.npos : of.find('.') - 1);
      }
      if (equal_nocase(of, category)) frames.push_back(&frame);
    }
  }
  return frames;
}

}  // namespace xpassign::peaks
