#include "control/reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "control/fatal.h"

namespace xpassign {

namespace {

constexpr std::string_view kPastEnd = "Attempt to read past end of file";
constexpr std::string_view kIllegal = "Illegal character in numeric input";
constexpr std::string_view kOutOfRange = "Integer out of range in numeric input";

// Counts and exponents are saturated here; far beyond any decision they feed, yet small enough
// that adding a line length to them cannot overflow 64 bits.
constexpr std::int64_t kSaturate = 100'000'000'000'000'000;

[[noreturn]] void read_failure(const InputChannel& in, std::string_view text) {
  fatal("reading", in.label, text);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '/';
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_lower(std::string_view word, std::string_view lower_word) {
  if (word.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(word[i]) != lower_word[i]) return false;
  }
  return true;
}

std::int64_t saturating_digits(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v >= kSaturate) return kSaturate;
  }
  return v;
}

std::string fit(std::string_view text, int width) {
  const std::size_t n = width > 0 ? static_cast<std::size_t>(width) : 0;
  std::string out(text.substr(0, n));
  out.resize(n, ' ');
  return out;
}

std::int32_t parse_integer(const InputChannel& in, std::string_view word) {
  std::size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) ++i;
  if (i == word.size()) read_failure(in, kIllegal);
  for (std::size_t k = i; k < word.size(); ++k) {
    if (!is_digit(word[k])) read_failure(in, kIllegal);
  }
  std::int64_t v = saturating_digits(word.substr(i));
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    read_failure(in, kOutOfRange);
  return static_cast<std::int32_t>(v);
}

// inf, infinity, nan and nan(chars), without the sign; false for any other word.
bool parse_special(std::string_view word, float& out) {
  if (equals_lower(word, "inf") || equals_lower(word, "infinity")) {
    out = std::numeric_limits<float>::infinity();
    return true;
  }
  if (word.size() < 3 || !equals_lower(word.substr(0, 3), "nan")) return false;
  std::string_view rest = word.substr(3);
  if (!rest.empty()) {
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return false;
    for (char c : rest.substr(1, rest.size() - 2)) {
      const char l = lower(c);
      if (!is_digit(c) && !(l >= 'a' && l <= 'z') && c != '_') return false;
    }
  }
  out = std::numeric_limits<float>::quiet_NaN();
  return true;
}

float parse_real(const InputChannel& in, std::string_view word) {
  std::size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) ++i;
  const auto apply_sign = [negative](float v) { return negative ? -v : v; };

  float special = 0.0f;
  if (parse_special(word.substr(i), special)) return apply_sign(special);

  const std::size_t int_begin = i;
  while (i < word.size() && is_digit(word[i])) ++i;
  const std::string_view int_digits = word.substr(int_begin, i - int_begin);
  std::string_view frac_digits;
  if (i < word.size() && word[i] == '.') {
    const std::size_t frac_begin = ++i;
    while (i < word.size() && is_digit(word[i])) ++i;
    frac_digits = word.substr(frac_begin, i - frac_begin);
  }
  if (int_digits.empty() && frac_digits.empty()) read_failure(in, kIllegal);
  std::int64_t exponent = 0;
  if (i < word.size()) {
    const char l = lower(word[i]);
    if (l != 'e' && l != 'd') read_failure(in, kIllegal);
    ++i;
    const bool exp_negative = i < word.size() && word[i] == '-';
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
    const std::size_t exp_begin = i;
    while (i < word.size() && is_digit(word[i])) ++i;
    if (i == exp_begin || i != word.size()) read_failure(in, kIllegal);
    exponent = saturating_digits(word.substr(exp_begin));
    if (exp_negative) exponent = -exponent;
  }

  // The value is digits x 10^exponent with digits = int_digits frac_digits, reduced to its
  // significant digits so that the size of the text does not matter.
  std::string digits;
  digits.reserve(int_digits.size() + frac_digits.size());
  digits.append(int_digits).append(frac_digits);
  exponent -= static_cast<std::int64_t>(frac_digits.size());
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return apply_sign(0.0f);
  const std::size_t last = digits.find_last_not_of('0');
  exponent += static_cast<std::int64_t>(digits.size() - 1 - last);
  std::string_view significant = std::string_view(digits).substr(first, last - first + 1);
  const std::int64_t leading = exponent + static_cast<std::int64_t>(significant.size()) - 1;
  // 10^39 is beyond the largest float; below 10^-46 is less than half the smallest denormal.
  if (leading >= 39) return apply_sign(std::numeric_limits<float>::infinity());
  if (leading <= -47) return apply_sign(0.0f);

  // No float nor a midpoint between two floats has more than 112 significant digits, so 200
  // digits and one non-zero sticky digit for the rest decide the rounding as the whole text does.
  std::string text(significant.substr(0, 200));
  if (significant.size() > 200) {
    text.push_back('1');
    exponent += static_cast<std::int64_t>(significant.size()) - 201;
  }
  text.push_back('e');
  text.append(std::to_string(exponent));
  float value = 0.0f;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    value = leading > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  }
  return apply_sign(value);
}

// Fetches the next line of the read; no line left is the end-of-input failure.
void fetch_line(FreeFormRead& read) {
  if (!next_line(*read.in, read.line)) read_failure(*read.in, kPastEnd);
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

std::string_view take_word(FreeFormRead& read) {
  const std::size_t begin = read.pos;
  std::size_t end = read.line.find_first_of(std::string_view(" \t,/"), begin);
  if (end == std::string::npos) end = read.line.size();
  read.pos = end;
  return std::string_view(read.line).substr(begin, end - begin);
}

void store(const InputChannel& in, const ReadItem& item, std::string_view value, bool quoted) {
  switch (item.kind) {
    case ItemKind::integer:
      if (quoted) read_failure(in, kIllegal);
      *item.integer = parse_integer(in, value);
      break;
    case ItemKind::real:
      if (quoted) read_failure(in, kIllegal);
      *item.real = parse_real(in, value);
      break;
    case ItemKind::text:
      *item.text = fit(value, item.width);
      break;
  }
}

}  // namespace

InputChannel stdin_channel() {
  return InputChannel{stdin, "standard input", false, false};
}

std::string_view trimmed_name(std::string_view stored_name) {
  const std::size_t first = stored_name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = stored_name.find_last_not_of(' ');
  return stored_name.substr(first, last - first + 1);
}

InputChannel open_input(std::string_view stored_name) {
  const std::string name(trimmed_name(stored_name));
  const std::string label = "file '" + name + "'";
  if (name.empty()) fatal("opening", label, "Bad file specification");
  // The system would read the name only up to a NUL byte, which names another file.
  if (name.find('\0') != std::string::npos) fatal("opening", label, std::strerror(ENOENT));
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) fatal("opening", label, std::strerror(errno));
  // Opening a directory for reading succeeds; reading it would not.
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    const int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
    std::fclose(file);
    fatal("opening", label, std::strerror(reason));
  }
  return InputChannel{file, label, true, false};
}

void close_input(InputChannel& in) {
  if (in.owns_file && in.file != nullptr) std::fclose(in.file);
  in.file = nullptr;
  in.owns_file = false;
  in.at_end = true;
}

bool next_line(InputChannel& in, std::string& line) {
  line.clear();
  if (in.at_end || in.file == nullptr) return false;
  // Only characters other than carriage returns make a last line without its line feed.
  bool any = false;
  char buffer[4096];
  std::size_t n = 0;
  try {
    for (;;) {
      const int c = getc_unlocked(in.file);
      if (c == EOF || c == '\n' || n == sizeof buffer) {
        line.append(buffer, n);
        n = 0;
      }
      if (c == '\n') return true;
      if (c == EOF) break;
      if (c != '\r') {
        buffer[n++] = static_cast<char>(c);
        any = true;
      }
    }
  } catch (const std::bad_alloc&) {
    read_failure(in, "Out of memory");
  }
  if (std::ferror(in.file)) read_failure(in, std::strerror(errno));
  in.at_end = true;
  return any;
}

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
  if (!next_line(in, line)) read_failure(in, kPastEnd);
  return fit(line, width);
}

}  // namespace xpassign
