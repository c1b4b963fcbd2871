/*
 * Turns the text of a Sparky list into a PeakList. The first line that is neither blank nor a #
 * note becomes a Header, and read_row then uses its column kinds to give each word of a peak line
 * its meaning. Once the peaks are in, the nuclei are taken from the caller or inferred by counting
 * how many values fall in each nucleus's range, and a poor fit becomes a warning. Malformed
 * headers and positions throw input_error with the line, while an assignment that does not fit
 * costs only a warning.
 */
#include "peaklists/sparky_reader.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "peaklists/experiment.h"
#include "peaklists/reader_text.h"
#include "peaklists/residue_names.h"

namespace xpassign::peaks {
namespace {

enum class Column { Assignment, Position, Height, Volume, Note, Other };

// One entry for each joined column name, in file order; ndim counts the Position entries among
// them.
struct Header {
  std::vector<Column> columns;
  std::size_t ndim = 0;
};

// Header words joined into column names: "Data Height", "Fit Height", "lw1 (hz)".
Header read_header(std::string_view line, const std::string& file, int number) {
  std::vector<std::string> names;
  for (std::string_view w : split_words(line)) {
    // Joining keeps the columns in step with the peak lines, where such a column holds one word:
    // "Assignment w1 w2 Data Height" gives four columns, not five. Counting Data on its own would
    // shift everything after it.
    bool joins =
        !names.empty() &&
        (w.front() == '(' || (equal_nocase(w, "Height") && (equal_nocase(names.back(), "Data") ||
                                                            equal_nocase(names.back(), "Fit"))));
    if (joins) {
      names.back().append(" ").append(w);
    } else {
      names.emplace_back(w);
    }
  }
  Header h;
  bool height_seen = false;
  for (const std::string& n : names) {
    std::string lower = to_lower(n);
    Column c = Column::Other;
    if (lower == "assignment") {
      c = Column::Assignment;
    } else if (lower.size() >= 2 && lower[0] == 'w' &&
               std::all_of(lower.begin() + 1, lower.end(),
                           [](char d) { return d >= '0' && d <= '9'; })) {
      // ndim does not count this column yet, so after w1 and w2 only w3 passes; a gap or a
      // repeated w1 ends here.
      if (lower.substr(1) != std::to_string(h.ndim + 1)) {
        throw input_error(file, number,
                          "the position columns must be w1, w2, ... in order; found " + shown(n));
      }
      if (++h.ndim > kMaxDimensions) {
        throw input_error(file, number,
                          "more than " + std::to_string(kMaxDimensions) + " position columns");
      }
      c = Column::Position;
    } else if (lower.size() > 5 && lower[0] == 'w' && lower.find(" (hz)") != std::string::npos &&
               lower[1] >= '0' && lower[1] <= '9') {
      // Line widths such as "lw1 (hz)" begin with an l, so they miss this branch and are kept as
      // Other.
      throw input_error(file, number,
                        "the positions are in Hz (" + shown(n) + "); export the list in ppm");
    } else if ((lower == "data height" || lower == "height" || lower == "fit height") &&
               !height_seen) {
      // The first height column wins. A later one becomes Other.
      height_seen = true;
      c = Column::Height;
    } else if (lower == "volume") {
      c = Column::Volume;
    } else if (lower == "note" && &n == &names.back()) {
      c = Column::Note;  // the rest of the line, when it is the last column
    }
    // Unknown columns are kept too: each must use up its word in read_row, or the columns after it
    // would read the wrong words.
    h.columns.push_back(c);
  }
  if (h.ndim == 0) {
    throw input_error(
        file, number,
        "expected the header line of a Sparky peak list, as in 'Assignment w1 w2 w3 Data Height'");
  }
  return h;
}

double number_or_nan(std::string_view word) {
  double v = NAN;
  return parse_number(word, v) ? v : NAN;
}

// One peak line into a peak of the list.
void read_row(const Header& h, const std::vector<std::string_view>& words, const std::string& file,
              int number, PeakList& list, int row) {
  Peak p;
  p.id = std::to_string(row);
  p.row = row;
  p.line = number;
  std::string_view assignment;
  // Words have an index of their own because a Volume column can take two of them, as in "1.2e+06
  // ga".
  std::size_t w = 0;
  for (Column c : h.columns) {
    if (c == Column::Note) break;
    // A short line leaves its last columns unset; only missing positions are an error, tested
    // after the loop.
    if (w >= words.size()) break;
    std::string_view word = words[w++];
    if (c == Column::Assignment) {
      assignment = word;
    } else if (c == Column::Position) {
      double v = 0;
      if (!parse_number(word, v)) {
        throw input_error(file, number,
                          "w" + std::to_string(p.position.size() + 1) +
                              " must be a number (ppm), not " + shown(word));
      }
      p.position.push_back(v);
      p.position_text.emplace_back(word);
    } else if (c == Column::Height) {
      p.height = number_or_nan(word);
    } else if (c == Column::Volume) {
      p.volume = number_or_nan(word);
      // Sparky follows a volume with the method that measured it ("ga", "box", "fit").
      if (w < words.size() && std::isnan(number_or_nan(words[w]))) ++w;
    }
  }
  if (p.position.size() < h.ndim) {
    throw input_error(file, number,
                      "expected " + std::to_string(h.ndim) + " positions (w1..w" +
                          std::to_string(h.ndim) + ") on this peak line");
  }
  // Without an Assignment column the text is empty, which counts as unassigned and gives no
  // warning. On a mismatch p.assignment already holds ndim blank entries, so the peak is kept.
  if (!parse_sparky_assignment(assignment, h.ndim, p.assignment)) {
    list.warnings.push_back({file, number,
                             "assignment " + shown(assignment) + " does not have " +
                                 std::to_string(h.ndim) + " parts; read as unassigned"});
  }
  list.peaks.push_back(std::move(p));
}

const char* range_text(Nucleus n) {
  // These texts only word the warning; in_usual_range does the test, so a change to its ranges
  // must be repeated here.
  switch (n) {
    case Nucleus::H:
      return "-1..15 ppm";
    case Nucleus::N:
      return "95..140 ppm";
    case Nucleus::C:
      return "8..80 or 165..185 ppm";
    case Nucleus::Other:
      break;
  }
  return "";
}

std::size_t count_in_range(const PeakList& list, std::size_t dim, Nucleus n) {
  std::size_t count = 0;
  for (const Peak& p : list.peaks) {
    if (dim < p.position.size() && in_usual_range(n, p.position[dim])) ++count;
  }
  return count;
}

// A dimension whose values mostly lie outside the range of its nucleus.
void warn_poor_fit(const PeakList& list, const std::vector<Nucleus>& nuclei,
                   std::vector<InputWarning>& warnings) {
  for (std::size_t d = 0; d < nuclei.size(); ++d) {
    std::size_t inside = count_in_range(list, d, nuclei[d]);
    // Warns as soon as more than a tenth of the values lie outside: of 10 peaks, 9 inside pass (90
    // < 90 is false) and 8 do not (80 < 90). An empty list gives 0 < 0 and no warning.
    if (nuclei[d] != Nucleus::Other && 10 * inside < 9 * list.peaks.size()) {
      warnings.push_back({list.file, list.line,
                          "dimension " + std::to_string(d + 1) + " (" + nucleus_name(nuclei[d]) +
                              "): " + std::to_string(list.peaks.size() - inside) + " of " +
                              std::to_string(list.peaks.size()) + " values lie outside " +
                              range_text(nuclei[d])});
    }
  }
}

}  // namespace

bool is_sparky_list(std::string_view text) {
  LineCursor lines{text};
  std::string_view line;
  while (lines.next(line)) {
    std::vector<std::string_view> words = split_words(line);
    // split_words returns no empty words, so front() has a character to read.
    if (words.empty() || words[0].front() == '#') continue;
    for (std::string_view w : words) {
      if (equal_nocase(w, "Assignment") || equal_nocase(w, "w1")) return true;
    }
    // The first line with content decides; a w1 further down does not count.
    return false;
  }
  return false;
}

std::vector<Nucleus> infer_nuclei(const PeakList& list, std::vector<InputWarning>& warnings) {
  // With no peaks, the size of list.nucleus stands in for the number of dimensions, so the caller
  // must have set it.
  std::size_t ndim = list.peaks.empty() ? list.nucleus.size() : list.peaks.front().position.size();
  std::vector<Nucleus> best;
  if (ndim == 2 || ndim == 3) {
    std::vector<Nucleus> order = {Nucleus::H, Nucleus::N, Nucleus::C};
    order.resize(ndim);
    std::sort(order.begin(), order.end());  // next_permutation walks all orders from the first
    std::size_t best_count = 0;
    do {
      std::size_t count = 0;
      for (std::size_t d = 0; d < ndim; ++d) count += count_in_range(list, d, order[d]);
      // best.empty() accepts the first order even when nothing is in range, so best is filled. On
      // a tie the earlier order stays.
      if (best.empty() || count > best_count) best = order, best_count = count;
    } while (std::next_permutation(order.begin(), order.end()));
  } else {
    // For other dimension counts each column is judged alone, so a nucleus may occur twice. A
    // column with no value in any range stays Other, and a tie goes to the earlier of H, N, C.
    for (std::size_t d = 0; d < ndim; ++d) {
      Nucleus pick = Nucleus::Other;
      std::size_t pick_count = 0;
      for (Nucleus n : {Nucleus::H, Nucleus::N, Nucleus::C}) {
        std::size_t c = count_in_range(list, d, n);
        if (c > pick_count) pick = n, pick_count = c;
      }
      best.push_back(pick);
    }
  }
  warn_poor_fit(list, best, warnings);
  return best;
}

bool parse_sparky_assignment(std::string_view text, std::size_t ndim,
                             std::vector<DimensionAssignment>& out) {
  // Filled before any test, so out has ndim entries even when the result is false.
  out.assign(ndim, DimensionAssignment{});
  if (text.empty() || text == "?") return true;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() != ndim) return false;
  // Carried from part to part: in "G12N-CA-H" both CA and H get GLY 12. A "?" part leaves them
  // unchanged for the parts after it.
  std::string residue_name, sequence_code;
  for (std::size_t d = 0; d < ndim; ++d) {
    std::string_view part = parts[d];
    if (part == "?" || part.empty()) continue;
    std::size_t letters = 0;
    while (letters < part.size() && !(part[letters] >= '0' && part[letters] <= '9')) ++letters;
    std::size_t digits = letters;
    while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9') ++digits;
    std::string_view atom = part.substr(digits);
    // "G12CA" splits into G, 12 and CA. "HB2" ends with its digits and leaves no atom, so the
    // whole part is an atom name and not residue HB 2.
    if (digits > letters && !atom.empty()) {
      std::string_view name = part.substr(0, letters);
      // A single letter that is no residue code, or a longer name, is kept in upper case and not
      // rejected.
      residue_name = name.size() == 1 && !name_of_code(name[0]).empty() ? name_of_code(name[0])
                                                                        : to_upper(name);
      sequence_code = std::string(part.substr(letters, digits - letters));
    } else {
      atom = part;  // an atom of the residue named before it
    }
    DimensionAssignment& a = out[d];
    a.residue_name = residue_name;
    a.sequence_code = sequence_code;
    // "G12?" names the residue but leaves the atom name unset.
    if (atom != "?") a.atom_name = std::string(atom);
  }
  return true;
}

PeakList read_sparky(std::string_view text, const std::string& file, Experiment experiment,
                     const std::vector<Nucleus>& nuclei) {
  PeakList list = start_list(file, experiment);
  LineCursor lines{text};
  std::string_view line;
  Header header;
  while (lines.next(line)) {
    std::vector<std::string_view> words = split_words(line);
    if (words.empty() || words[0].front() == '#') continue;  // a blank line, a note of the lab's
    // Empty columns mean that no header has been read yet. read_header throws when it finds no
    // position column, so a header that returns is not empty and is read once.
    if (header.columns.empty()) {
      header = read_header(line, file, lines.number);
      list.line = lines.number;
      int want = dimension_count(experiment);
      // A count of 0 puts no demand on the number of columns.
      if (want != 0 && static_cast<std::size_t>(want) != header.ndim) {
        throw input_error(file, lines.number,
                          std::string("a ") + display_name(experiment) + " list has " +
                              std::to_string(want) + " position columns, this header names " +
                              std::to_string(header.ndim));
      }
      continue;
    }
    // Rows count peaks, not lines, so blank lines and notes leave no gaps in the ids.
    read_row(header, words, file, lines.number, list, static_cast<int>(list.peaks.size()) + 1);
  }
  if (header.columns.empty()) {
    throw input_error(file, 0,
                      "empty: expected a Sparky peak list ('Assignment w1 w2 w3 Data Height')");
  }
  if (!nuclei.empty()) {
    if (nuclei.size() != header.ndim) {
      throw input_error(file, list.line,
                        std::to_string(nuclei.size()) + " nuclei given for " +
                            std::to_string(header.ndim) + " position columns");
    }
    list.nucleus = nuclei;
    warn_poor_fit(list, nuclei, list.warnings);
  } else {
    // Gives infer_nuclei the number of dimensions when the list has a header but no peaks.
    list.nucleus.assign(header.ndim, Nucleus::Other);
    list.nucleus = infer_nuclei(list, list.warnings);
  }
  return list;
}

}  // namespace xpassign::peaks
