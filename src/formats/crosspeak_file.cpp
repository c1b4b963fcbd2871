#include "formats/crosspeak_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "peaklists/reader_text.h"

namespace xpassign {

namespace {

void append_fixed(std::string& out, double v, const char* format) {
  char field[32];
  std::snprintf(field, sizeof field, format, v);
  out += field;
}

void append_exact(std::string& out, double v) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v));
  out.append(buffer, result.ptr);
  out += ' ';
}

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

int whole_number(std::string_view word) {
  int value = -1;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error != std::errc() || end != word.data() + word.size() ? -1 : value;
}

// One record a line: nshift values first; anything else leaves the values unknown.
std::vector<std::vector<double>> record_values(std::string_view text, int npeak, int nshift) {
  std::vector<std::vector<double>> out;
  peaks::LineCursor cursor{text};
  std::string_view line;
  cursor.next(line);
  while (cursor.next(line)) {
    const std::vector<std::string_view> words = peaks::split_words(line);
    if (words.empty()) continue;
    if (static_cast<int>(words.size()) < 2 * nshift + 1) return {};
    std::vector<double> values(static_cast<std::size_t>(nshift));
    for (int j = 0; j < nshift; ++j) {
      if (!peaks::parse_number(words[static_cast<std::size_t>(j)],
                               values[static_cast<std::size_t>(j)]))
        return {};
    }
    out.push_back(std::move(values));
    if (static_cast<int>(out.size()) > npeak) return {};
  }
  if (static_cast<int>(out.size()) != npeak) return {};
  return out;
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
  if (file.npeak >= 0 && file.nshift > 0 && file.nshift <= 64 && file.npeak <= 100000)
    file.values = record_values(text, file.npeak, file.nshift);
  return file;
}

}  // namespace xpassign
