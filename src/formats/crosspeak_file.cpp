/*
 * Turns crosspeak rows into text and reads such text back. Both writers end in rows_text, which
 * picks the number format and label style; the one for a SpectrumRecord first rebuilds rows from
 * the record's numbered columns. read_crosspeak_values parses the count line and passes acceptable
 * counts to record_values, which fills values, tolerances and labels in step or leaves all three
 * empty.
 */
#include "formats/crosspeak_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "peaklists/reader_text.h"

namespace xpassign {

namespace {

// Sized to the value: a fixed buffer would cut a huge value and glue it to the next one.
void append_fixed(std::string& out, double v, const char* format) {
  // The first call only measures. Its size leaves out the terminating null, hence the extra
  // character that is popped again after the second call.
  const int size = std::snprintf(nullptr, 0, format, v);
  if (size <= 0) return;
  std::string field(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(field.data(), field.size(), format, v);
  field.pop_back();
  out += field;
}

// Narrowed to float first, so that to_chars finds the shortest digits for the float: 0.1f gives
// "0.1", where the same value as a double would need many more digits.
void append_exact(std::string& out, double v) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v));
  out.append(buffer, result.ptr);
  out += ' ';
}

// In the quoted form a quote inside the label is doubled: a"b is written as "a""b".
void append_label(std::string& out, const std::string& label, CrosspeakNumbers numbers) {
  if (numbers == CrosspeakNumbers::Fixed) {
    out += label;
    return;
  }
  out += '"';
  for (char c : label) {
    out += c;
    if (c == '"') out += c;
  }
  out += '"';
}

// The number must fill the whole word: "12x", an empty word and a value too large for int all give
// -1.
int whole_number(std::string_view word) {
  int value = -1;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error != std::errc() || end != word.data() + word.size() ? -1 : value;
}

// One record a line: nshift values and nshift tolerances first, the label after the use limit;
// anything else leaves the values unknown.
void record_values(std::string_view text, int npeak, int nshift, CrosspeakFileValues& file) {
  peaks::LineCursor cursor{text};
  std::string_view line;
  // Skips the count line, which read_crosspeak_values has already parsed.
  cursor.next(line);
  const auto n = static_cast<std::size_t>(nshift);
  bool ok = true;
  while (ok && cursor.next(line)) {
    const std::vector<std::string_view> words = peaks::split_words(line);
    if (words.empty()) continue;
    // With nshift 2, words 0 and 1 are values, 2 and 3 tolerances, 4 the use limit and 5 the
    // label, which may be absent. A record beyond npeak also fails here.
    ok = words.size() >= 2 * n + 1 && static_cast<int>(file.values.size()) < npeak;
    std::vector<double> values(2 * n);
    for (std::size_t j = 0; j < 2 * n && ok; ++j) ok = peaks::parse_number(words[j], values[j]);
    if (!ok) break;
    file.tolerances.emplace_back(values.begin() + static_cast<long>(n), values.end());
    values.resize(n);
    file.values.push_back(std::move(values));
    std::string_view label = words.size() > 2 * n + 1 ? words[2 * n + 1] : std::string_view();
    if (label.size() >= 2 && label.front() == '"' && label.back() == '"')
      label = label.substr(1, label.size() - 2);
    file.labels.emplace_back(label);
  }
  // Too few records count as a failure too, and records already stored are dropped, so a caller
  // never sees a partial list.
  if (!ok || static_cast<int>(file.values.size()) != npeak) {
    file.values.clear();
    file.tolerances.clear();
    file.labels.clear();
  }
}

std::string rows_text(const std::vector<CrosspeakRow>& rows, CrosspeakNumbers numbers) {
  std::string text;
  const bool fixed = numbers == CrosspeakNumbers::Fixed;
  for (const CrosspeakRow& row : rows) {
    for (double v : row.values) {
      if (!fixed) {
        append_exact(text, v);
      } else if (std::isnan(v)) {
        text += "9999.0 ";  // above 1000: the crosspeak has no such value
      } else {
        append_fixed(text, v, "%.3f ");
      }
    }
    for (double t : row.tolerances) fixed ? append_fixed(text, t, "%.4f ") : append_exact(text, t);
    text += std::to_string(row.use_limit) + " ";
    append_label(text, row.label, numbers);
    text += "\n";
  }
  return text;
}

}  // namespace

std::string crosspeak_file_text(std::int32_t nshift, const std::vector<CrosspeakRow>& rows,
                                CrosspeakNumbers numbers) {
  return std::to_string(rows.size()) + " " + std::to_string(nshift) + "\n" +
         rows_text(rows, numbers);
}

std::string crosspeak_file_text(const SpectrumRecord& record) {
  std::vector<CrosspeakRow> rows;
  const std::int64_t stride = peak_stride(record);
  // Peaks and columns count from 1, the record's vectors from 0, hence p - 1 below. Columns up to
  // nshift are values and the rest of the stride tolerances.
  for (std::int32_t p = 1; p <= record.npeak; ++p) {
    CrosspeakRow row;
    for (std::int64_t c = 1; c <= stride; ++c)
      (c <= record.nshift ? row.values : row.tolerances).push_back(peak_value(record, p, c));
    row.use_limit = record.use_limit[static_cast<std::size_t>(p - 1)];
    row.label = record.peak_label[static_cast<std::size_t>(p - 1)];
    rows.push_back(std::move(row));
  }
  // The counts as read: a negative count stays what it was.
  return std::to_string(record.npeak) + " " + std::to_string(record.nshift) + "\n" +
         rows_text(rows, CrosspeakNumbers::Exact);
}

CrosspeakFileValues read_crosspeak_values(std::string_view text) {
  CrosspeakFileValues file;
  const std::vector<std::string_view> words = peaks::split_words(text.substr(0, text.find('\n')));
  if (!words.empty()) file.first_word = std::string(words[0]);
  file.npeak = words.empty() ? -1 : whole_number(words[0]);
  file.nshift = words.size() < 2 ? -1 : whole_number(words[1]);
  // Counts outside these limits are still returned, but the records are not parsed.
  if (file.npeak >= 0 && file.nshift > 0 && file.nshift <= 64 && file.npeak <= 100000)
    record_values(text, file.npeak, file.nshift, file);
  return file;
}

}  // namespace xpassign
