/*
 * Reads a peak table in one pass. The first line that is neither blank nor a comment is the
 * header; it fixes the separator and, through read_header, a Layout that says which field holds
 * which quantity. Each later line is split and read against that Layout into one Peak. An empty
 * Layout::columns means that the header is still to come. Unusable headers and numbers throw an
 * input_error, while a row lacking a position only adds a warning.
 */
#include "peaklists/table_reader.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "peaklists/experiment.h"
#include "peaklists/reader_text.h"
#include "peaklists/sparky_reader.h"

namespace xpassign::peaks {
namespace {

// H, N and C must stay first and in this order: read_header uses their values 0 to 2 as indexes
// into its array of seen names.
enum class Column { H, N, C, Height, Volume, Other };

// A header name without case, blanks, quotes, underscores and a ppm unit.
std::string header_key(std::string_view name) {
  std::string key;
  for (char c : to_lower(name)) {
    if (!is_blank(c) && c != '"' && c != '_' && c != '(' && c != ')' && c != '[' && c != ']')
      key += c;
  }
  // "H (ppm)" becomes "hppm" and then "h". A column named just "ppm" keeps its name instead of
  // ending up empty.
  if (key.size() > 3 && key.compare(key.size() - 3, 3, "ppm") == 0) key.resize(key.size() - 3);
  return key;
}

Column column_of(std::string_view name) {
  struct Name {
    const char* key;
    Column column;
  };
  static const std::array<Name, 22> names{{
      {"h", Column::H},
      {"hn", Column::H},
      {"1h", Column::H},
      {"hnppm", Column::H},
      {"hshift", Column::H},
      {"n", Column::N},
      {"15n", Column::N},
      {"nshift", Column::N},
      {"c", Column::C},
      {"ca", Column::C},
      {"cb", Column::C},
      {"co", Column::C},
      {"c'", Column::C},
      {"13c", Column::C},
      {"cshift", Column::C},
      {"cacb", Column::C},
      {"height", Column::Height},
      {"intensity", Column::Height},
      {"peakheight", Column::Height},
      {"dataheight", Column::Height},
      {"volume", Column::Volume},
      {"vol", Column::Volume},
  }};
  std::string key = header_key(name);
  for (const Name& n : names) {
    if (key == n.key) return n.column;
  }
  return Column::Other;
}

// The dimension of a column numbered as analysis programs export them ("Position F1", "Pos F2",
// "w3", "F1 (ppm)"), or 0.
int numbered_dimension(std::string_view name) {
  std::string key = header_key(name);
  // "position" is tried before "pos", which would otherwise match first and leave "itionf1" of
  // "Position F1". As it is, "positionf1" becomes "f1" and gives 1.
  for (const char* prefix : {"position", "pos", "shift"}) {
    if (key.rfind(prefix, 0) == 0) {
      key.erase(0, std::string_view(prefix).size());
      break;
    }
  }
  if (key.size() < 2 || key.size() > 3 || (key[0] != 'f' && key[0] != 'w')) return 0;
  int d = 0;
  for (std::size_t i = 1; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return 0;
    d = d * 10 + (key[i] - '0');
  }
  return d;
}

char separator_of(std::string_view header) {
  // The order decides when a header holds several of these: a tab wins over a comma, a comma over
  // a semicolon.
  for (char s : {'\t', ',', ';'}) {
    if (header.find(s) != std::string_view::npos) return s;
  }
  return ' ';
}

// The fields of one line; a double-quoted field may hold the separator and "" for a quote.
std::vector<std::string> split_fields(std::string_view line, char sep) {
  std::vector<std::string> fields;
  if (sep == ' ') {
    for (std::string_view w : split_words(line)) fields.emplace_back(w);
    return fields;
  }
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && trim(field).empty()) {
      // A quote opens a quoted field only when nothing but blanks precede it in the field, and
      // those are dropped. Further on, as in 5"x, it is an ordinary character.
      field.clear();
      quoted = true;
    } else if (c == sep) {
      fields.emplace_back(trim(field));
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no separator after it and is added here, so "a,b," gives three fields, the
  // last one empty.
  fields.emplace_back(trim(field));
  return fields;
}

bool names_positions(const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    Column c = column_of(n);
    if (c == Column::H || c == Column::N || c == Column::C || numbered_dimension(n) > 0)
      return true;
  }
  return false;
}

// A number as tables write it; with semicolons or tabs between fields a decimal comma is a point
// (spreadsheets of many countries), and the text keeps the point.
bool table_number(std::string& field, char sep, double& v) {
  if (parse_number(field, v)) return true;
  // Only a lone comma without any point is taken as a decimal comma: "8,25" becomes "8.25", while
  // "1,234.5", "1.234,5" and "1,2,3" are refused. The caller's field is changed only once the new
  // text has parsed.
  std::size_t comma = field.find(',');
  if (sep == ',' || comma == std::string::npos ||
      field.find_first_of(".,", comma + 1) != std::string::npos ||
      field.find('.') != std::string::npos) {
    return false;
  }
  std::string point = field;
  point[comma] = '.';
  if (!parse_number(point, v)) return false;
  field = point;
  return true;
}

// columns has one entry for each header field; position_field and nucleus run in parallel, one
// entry for each dimension of a peak.
struct Layout {
  std::vector<Column> columns;
  std::vector<std::size_t> position_field;  // the field of each dimension
  std::vector<Nucleus> nucleus;
  bool numbered = false;  // columns F1, F2, ...: the nuclei are judged from the values
};

// Numbered position columns in the order of their numbers, which must run 1..n.
void order_numbered(std::vector<std::pair<int, std::size_t>> numbered, Layout& layout,
                    const std::string& file, int number) {
  if (numbered.size() > kMaxDimensions) {
    throw input_error(file, number,
                      std::to_string(numbered.size()) +
                          " position columns; a peak list has at most " +
                          std::to_string(kMaxDimensions));
  }
  // Sorting makes the dimensions follow the numbers and not the header: for "F2,F1" position_field
  // becomes 1, 0. After it, a repeat (F1, F1) or a gap (F1, F3) shows up as a number that differs
  // from i + 1.
  std::sort(numbered.begin(), numbered.end());
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    if (numbered[i].first != static_cast<int>(i) + 1) {
      throw input_error(file, number,
                        "the numbered position columns must be F1, F2, ... once each");
    }
    layout.position_field.push_back(numbered[i].second);
  }
  // Placeholders, which read_table replaces once all the peaks are read.
  layout.nucleus.assign(numbered.size(), Nucleus::Other);
  layout.numbered = true;
}

Layout read_header(const std::vector<std::string>& names, const std::string& file, int number,
                   Experiment experiment) {
  Layout layout;
  std::array<std::string, 3> seen;  // the header name of H, N, C
  bool height = false, volume = false;
  std::vector<std::pair<int, std::size_t>> numbered;  // dimension, field
  for (std::size_t f = 0; f < names.size(); ++f) {
    Column c = column_of(names[f]);
    if (int d = numbered_dimension(names[f]); d > 0) numbered.emplace_back(d, f);
    if (c == Column::H || c == Column::N || c == Column::C) {
      std::string& before = seen[static_cast<int>(c)];
      // CA, CB and CO all count as C, so a header with both CA and CB is refused here.
      if (!before.empty()) {
        throw input_error(file, number,
                          "two columns of one nucleus: " + shown(before) + " and " +
                              shown(names[f]) + " (one peak has one position a nucleus)");
      }
      before = names[f];
      layout.position_field.push_back(f);
      layout.nucleus.push_back(c == Column::H   ? Nucleus::H
                               : c == Column::N ? Nucleus::N
                                                : Nucleus::C);
    }
    // Only the first height and volume column counts.
    bool* once = c == Column::Height ? &height : c == Column::Volume ? &volume : nullptr;
    // Of "height,intensity" the second becomes Other, and its values are then not even parsed. The
    // test must come before the flag is set, or the first column would lose its role too.
    if (once != nullptr && *once) c = Column::Other;
    if (once != nullptr) *once = true;
    layout.columns.push_back(c);
  }
  if (!numbered.empty() && !layout.position_field.empty()) {
    throw input_error(
        file, number,
        "name the position columns by nucleus (H, N, C) or number them (F1, F2), not both");
  }
  if (!numbered.empty()) {
    order_numbered(numbered, layout, file, number);
  } else if (seen[0].empty() || seen[1].empty()) {
    throw input_error(file, number,
                      "expected a header row naming the H and N columns (as in 'id,H,N,C,height')");
  }
  // A count of 0 makes no demand, and the header alone decides how many positions a peak has.
  int want = dimension_count(experiment);
  if (want != 0 && static_cast<std::size_t>(want) != layout.position_field.size()) {
    throw input_error(file, number,
                      std::string("a ") + display_name(experiment) + " list has " +
                          std::to_string(want) +
                          (want == 2 ? " positions (H, N)" : " positions (H, N, C)") +
                          ", this header names " + std::to_string(layout.position_field.size()));
  }
  return layout;
}

double optional_number(std::string field, char sep, const std::string& file, int number,
                       const char* what) {
  // An empty field stays NAN, which marks a missing value; only text that is not a number is an
  // error. The field is a copy, so the caller's text keeps its decimal comma.
  double v = NAN;
  if (!field.empty() && !table_number(field, sep, v)) {
    throw input_error(file, number,
                      std::string("the ") + what + " must be a number, not " + shown(field));
  }
  return v;
}

}  // namespace

PeakList read_table(std::string_view text, const std::string& file, Experiment experiment) {
  PeakList list = start_list(file, experiment);
  LineCursor lines{text};
  std::string_view line;
  Layout layout;
  std::vector<std::string> header;
  char sep = ' ';
  int row = 0;
  while (lines.next(line)) {
    if (trim(line).empty()) continue;
    if (layout.columns.empty()) {
      // Worked out afresh for each line until the header is found, so a comma in a leading comment
      // does not set the separator of the table.
      sep = separator_of(line);
      header = split_fields(line, sep);
      if (trim(line).front() == '#' && !names_positions(header)) continue;  // a comment line
      layout = read_header(header, file, lines.number, experiment);
      list.nucleus = layout.nucleus;
      list.line = lines.number;
      continue;
    }
    std::vector<std::string> fields = split_fields(line, sep);
    // Counted before the row is checked, so a skipped row still uses up its number: if row 2 of 3
    // is skipped, the ids are 1 and 3.
    ++row;
    Peak p;
    p.row = row;
    p.line = lines.number;
    p.id = std::to_string(row);
    bool complete = true;
    // A row may be shorter or longer than the header; surplus fields are ignored. Heights and
    // volumes are read before the positions, so a bad one is an error even in a row that would be
    // skipped.
    for (std::size_t f = 0; f < fields.size() && f < layout.columns.size(); ++f) {
      Column c = layout.columns[f];
      if (c == Column::Height)
        p.height = optional_number(fields[f], sep, file, lines.number, "height");
      if (c == Column::Volume)
        p.volume = optional_number(fields[f], sep, file, lines.number, "volume");
    }
    for (std::size_t d = 0; d < layout.position_field.size(); ++d) {
      std::size_t f = layout.position_field[d];
      double v = NAN;
      if (f >= fields.size() || fields[f].empty()) {
        // The loop goes on after a missing position, so text that is not a number in a later one
        // still throws.
        complete = false;
      } else if (!table_number(fields[f], sep, v)) {
        throw input_error(file, lines.number,
                          "the position in " + shown(header[f]) + " must be a number (ppm), not " +
                              shown(fields[f]));
      }
      p.position.push_back(v);
      // Must follow table_number, which may have rewritten the field: a position given as "8,25"
      // is kept as "8.25".
      p.position_text.push_back(f < fields.size() ? fields[f] : std::string());
    }
    if (!complete) {
      list.warnings.push_back(
          {file, lines.number, "peak " + shown(p.id) + " skipped: a position is empty"});
      continue;
    }
    p.assignment.assign(layout.position_field.size(), DimensionAssignment{});
    list.peaks.push_back(std::move(p));
  }
  if (layout.columns.empty())
    throw input_error(file, 0, "empty: expected a header row and one peak a row");
  // Has to wait for the end of the table, as the nuclei are judged from the positions of the peaks
  // read.
  if (layout.numbered) list.nucleus = infer_nuclei(list, list.warnings);
  return list;
}

}  // namespace xpassign::peaks
