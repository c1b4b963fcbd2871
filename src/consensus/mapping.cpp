/*
 * Parses the peak, residue and data-set tables of a mapping file into a Mapping, and holds result
 * files against that mapping and the folder's crosspeak files. Reading goes through one Reader
 * that is advanced a line at a time: the table code asks for a line, splits it into views and
 * copies what it keeps. Numbers in the files count from 1 while the vectors count from 0, so most
 * lookups subtract one. read_mapping proves that peak sets exist in the mapping, and check_fit
 * relies on that when it indexes the record counts. check_values then reads a result file again
 * and compares the printed values with the records.
 */
#include "consensus/mapping.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/crosspeak_file.h"
#include "io/fatal.h"
#include "peaklists/experiment.h"
#include "peaklists/load_file.h"
#include "peaklists/peak_list.h"
#include "peaklists/reader_text.h"

namespace xpassign {

namespace {

// A mapping of 500 residues holds some ten thousand rows, about a megabyte.
constexpr std::size_t kMaxMappingBytes = std::size_t{32} << 20;

// Compared as a whole line, so the names, their order and the tabs must match exactly. The order
// is also that of the indices f[0] to f[11] in parse_peak; a new column has to change both, and
// the count 12 there.
constexpr std::string_view kPeakHeader =
    "set\trecord\texperiment\tpeak_id\tatoms\tH\tN\tC\theight\tsource\tlist\trow";
constexpr std::string_view kResidueHeader = "residue\tchain\tsequence_code\tresidue_name\tcode";
constexpr std::string_view kSetHeader = "set\tfile\texperiments\tdescription";

// The reading position shared by the helpers below. It holds the file name by reference, so that
// string must outlive the reader. The flag have tells an empty line, which ends a table, from the
// end of the text, where line is no longer meaningful.
struct Reader {
  const std::string& file;
  peaks::LineCursor cursor;
  std::string_view line;
  bool have = false;
};

// Names the line read last, so a check has to run before the reader moves on; later checks need a
// line number of their own, as in the set check of read_mapping.
[[noreturn]] void fail(const Reader& r, const std::string& what) {
  throw failure(r.file + " line " + std::to_string(r.cursor.number) + ": " + what, false);
}

bool next(Reader& r) {
  r.have = r.cursor.next(r.line);
  return r.have;
}

// Splits at each tab and keeps empty fields: "a<tab><tab>b" gives "a", "" and "b", and a tab at
// the end gives an empty last field. The count is checked here so that callers can index the
// fields without a test. The results are views, so whatever is kept must be copied.
std::vector<std::string_view> fields(const Reader& r, std::size_t want, std::string_view table) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = r.line.find('\t', start);
    // Without a further tab the length passed is npos, which takes the rest of the line.
    out.push_back(r.line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (out.size() != want) {
    fail(r, "expected " + std::to_string(want) + " tab-separated fields of the " +
                std::string(table) + " table, found " + std::to_string(out.size()));
  }
  return out;
}

// from_chars skips no blanks, takes no plus sign and reports a value too large for int as an
// error.
int positive(const Reader& r, std::string_view text, const char* what) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12x" parses as 12 but stops before the x, so comparing the end is what refuses it; an empty
  // field fails with an error code.
  if (error != std::errc() || end != text.data() + text.size() || value < 1) {
    fail(r, std::string(what) + " " + peaks::shown(text) + " is not a whole number from 1 up");
  }
  return value;
}

// Parses only to check. The text itself is returned, so "8.120" keeps its last zero and an absent
// position stays ".".
std::string number_or_dot(const Reader& r, std::string_view text, const char* what) {
  double value = 0;
  if (text != "." && !peaks::parse_number(text, value)) {
    fail(r, std::string(what) + " " + peaks::shown(text) + " is neither a number nor '.'");
  }
  return std::string(text);
}

// Advances the reader itself, so the caller must not have read the header yet. After a failed read
// r.line must not be shown, which is why the message depends on have.
void expect_header(Reader& r, std::string_view header, const char* where) {
  if (!next(r) || r.line != header) {
    fail(r, std::string("expected ") + where + " header '" + std::string(header) + "'" +
                (r.have ? ", found " + peaks::shown(r.line) : ", found the end of the file"));
  }
}

// "CA", "CA-1", "H+1": letters and digits, then an optional signed offset.
MappedAtom parse_atom(const Reader& r, std::string_view text) {
  // For "CA-1" the sign is at 2, the name is "CA" and the offset becomes -1. Without a sign the
  // position is npos, the whole text is the name and the offset stays 0.
  std::size_t sign = text.find_first_of("+-");
  MappedAtom atom;
  atom.name = std::string(text.substr(0, sign));
  bool ok =
      !atom.name.empty() && (atom.name[0] == 'H' || atom.name[0] == 'N' || atom.name[0] == 'C');
  for (const char c : atom.name) ok = ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  if (ok && sign != std::string_view::npos) {
    const std::string_view digits = text.substr(sign + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars accepts a minus sign of its own, so "CA--1" would pass as a number without the
    // test of the first digit. The test for an empty text has to come before digits[0] is read.
    // Offsets beyond 9 are refused.
    ok = error == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
         digits[0] != '+' && digits[0] != '-' && value <= 9;
    atom.offset = text[sign] == '-' ? -value : value;
  }
  if (!ok)
    fail(r,
         "atom " + peaks::shown(text) + " is not an H, N or C atom name with an optional offset");
  return atom;
}

MappedPeak parse_peak(const Reader& r) {
  const std::vector<std::string_view> f = fields(r, 12, "peak");
  MappedPeak peak;
  // Kept because the set number can be checked against the data-set table only after that table
  // has been read, when the reader stands elsewhere.
  peak.line = r.cursor.number;
  peak.set = positive(r, f[0], "set");
  peak.record = positive(r, f[1], "record");
  peak.experiment = std::string(f[2]);
  // Only tests that the name is known; the peak keeps the text as written.
  if (peaks::experiment_from_option(f[2]) == peaks::Experiment::Unknown) {
    fail(r, "experiment " + peaks::shown(f[2]) +
                " is not one of hsqc hnco hncaco hnca hncoca hncacb cbcaconh");
  }
  peak.peak_id = std::string(f[3]);
  if (peak.peak_id.empty()) fail(r, "the peak id is empty");
  // "CA,CB-1" gives two atoms. An empty piece, from an empty field or a doubled comma, is refused
  // by parse_atom because it has no name, so a peak that is read has at least one atom.
  std::string_view atoms = f[4];
  while (true) {
    const std::size_t comma = atoms.find(',');
    peak.atoms.push_back(parse_atom(r, atoms.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    atoms.remove_prefix(comma + 1);
  }
  peak.h = number_or_dot(r, f[5], "H position");
  peak.n = number_or_dot(r, f[6], "N position");
  peak.c = number_or_dot(r, f[7], "C position");
  peak.height = number_or_dot(r, f[8], "height");
  // Must follow the reading of the positions. It guarantees that position_of gives a number's
  // text, not ".", for each atom of a peak read here.
  for (const MappedAtom& atom : peak.atoms) {
    if (position_of(peak, atom) == ".") {
      fail(r, "atom " + atom.name + " has no position: the peak has no " +
                  std::string(1, atom.name[0]) + " dimension");
    }
  }
  peak.source = std::string(f[9]);
  if (peak.source.empty()) fail(r, "the source file is empty");
  peak.list = std::string(f[10]);
  if (peak.list.empty()) fail(r, "the list name is empty (write '.' for none)");
  peak.row = positive(r, f[11], "row");
  return peak;
}

}  // namespace

// Returns a reference into the peak, so it is valid only as long as the peak is. Any first letter
// other than H or N selects the carbon position; parse_atom admits no others than H, N and C.
const std::string& position_of(const MappedPeak& peak, const MappedAtom& atom) {
  return atom.name[0] == 'H' ? peak.h : atom.name[0] == 'N' ? peak.n : peak.c;
}

// The tables come in a fixed order. An empty line must close the first two, while the third may
// end with the text, and empty lines after it are skipped.
Mapping read_mapping(std::string_view text, const std::string& file) {
  Mapping mapping;
  mapping.file = file;
  Reader r{file, {text}, {}, false};
  expect_header(r, kPeakHeader, "the peak table's");
  while (next(r) && !r.line.empty()) mapping.peaks.push_back(parse_peak(r));
  // The loop stops at an empty line or at the end of the text; only the first may be followed by
  // another table.
  if (!r.have) fail(r, "expected an empty line and the residue table, found the end of the file");

  expect_header(r, kResidueHeader, "the residue table's");
  while (next(r) && !r.line.empty()) {
    const std::vector<std::string_view> f = fields(r, 5, "residue");
    const int residue = positive(r, f[0], "residue");
    // The numbers must run 1, 2, 3 without gaps or repeats, because the residue is afterwards
    // found by its place alone: residue i + 1 at index i.
    if (residue != static_cast<int>(mapping.residues.size()) + 1) {
      fail(r, "residue " + std::to_string(residue) + " where residue " +
                  std::to_string(mapping.residues.size() + 1) + " belongs");
    }
    if (f[4].size() != 1)
      fail(r, "the one-letter code " + peaks::shown(f[4]) + " is not one letter");
    if (f[2].empty() || f[3].empty())
      fail(r, "the sequence code and the residue name must not be empty");
    mapping.residues.push_back({std::string(f[1]), std::string(f[2]), std::string(f[3]), f[4][0]});
  }
  if (!r.have) fail(r, "expected an empty line and the data-set table, found the end of the file");

  expect_header(r, kSetHeader, "the data-set table's");
  while (next(r) && !r.line.empty()) {
    const std::vector<std::string_view> f = fields(r, 4, "data-set");
    const int set = positive(r, f[0], "set");
    // Same rule as for residues: set k + 1 has to land at index k.
    if (set != static_cast<int>(mapping.sets.size()) + 1) {
      fail(r, "set " + std::to_string(set) + " where set " +
                  std::to_string(mapping.sets.size() + 1) + " belongs");
    }
    mapping.sets.push_back({std::string(f[1]), std::string(f[2]), std::string(f[3])});
  }
  while (r.have && r.line.empty()) next(r);
  if (r.have) fail(r, "text after the data-set table");

  // The peak table precedes the data-set table, so the upper bound can be tested only now; the
  // lower one was tested by positive. From here on peak.set - 1 is a valid index into the sets.
  for (const MappedPeak& peak : mapping.peaks) {
    if (peak.set > static_cast<int>(mapping.sets.size())) {
      throw failure(file + " line " + std::to_string(peak.line) + ": set " +
                        std::to_string(peak.set) + " is not in the data-set table (" +
                        std::to_string(mapping.sets.size()) + " sets)",
                    false);
    }
  }
  return mapping;
}

// The counts of residues and sets are compared first, since the loops after them use those counts
// to index the other side's vectors. npeak needs one entry for each set of the mapping.
void check_fit(const Mapping& mapping, const std::vector<int>& npeak, const ResultRuns& runs,
               const std::vector<std::string>& run_names) {
  const std::string& first = run_names.empty() ? mapping.file : run_names[0];
  auto refuse = [&](const std::string& what) {
    throw failure(
        "the result files do not come from the prepared folder of " + mapping.file + ": " + what,
        false);
  };
  if (runs.nres != static_cast<int>(mapping.residues.size())) {
    refuse(first + " has " + std::to_string(runs.nres) + " residues, the mapping " +
           std::to_string(mapping.residues.size()));
  }
  if (runs.layout.nspec != static_cast<int>(mapping.sets.size())) {
    refuse(first + " has " + std::to_string(runs.layout.nspec) + " data sets, the mapping " +
           std::to_string(mapping.sets.size()));
  }
  for (int i = 0; i < runs.nres; ++i) {
    const MappedResidue& residue = mapping.residues[static_cast<std::size_t>(i)];
    // Equal lengths do not prove the same protein, so the one-letter codes are compared place by
    // place.
    if (runs.code[static_cast<std::size_t>(i)] != residue.code) {
      refuse("residue " + std::to_string(i + 1) + " is " +
             std::string(1, runs.code[static_cast<std::size_t>(i)]) + " in " + first + " but " +
             std::string(1, residue.code) + " (" + residue.residue_name + " " +
             residue.sequence_code + ") in the mapping");
    }
  }
  for (const MappedPeak& peak : mapping.peaks) {
    if (peak.record > npeak[static_cast<std::size_t>(peak.set - 1)]) {
      throw failure(mapping.file + " line " + std::to_string(peak.line) + ": record " +
                        std::to_string(peak.record) + " of set " + std::to_string(peak.set) +
                        " is beyond the " +
                        std::to_string(npeak[static_cast<std::size_t>(peak.set - 1)]) +
                        " records of set" + std::to_string(peak.set) + ".txt",
                    false);
    }
  }
  const auto nspec = static_cast<std::size_t>(runs.layout.nspec);
  // The array is flat, with the set running fastest, then the residue, then the run. With 100
  // residues and 3 sets, entry 304 is set 2 (304 % 3 = 1) of residue 2 (304 / 3 % 100 = 1) in the
  // second run (304 / 300 = 1).
  for (std::size_t at = 0; at < runs.peak.size(); ++at) {
    // The sign is dropped, as only the crosspeak number matters for the range; 0 passes.
    const int peak = std::abs(runs.peak[at]);
    const std::size_t k = at % nspec;
    if (peak > npeak[k]) {
      const std::size_t run = at / (nspec * static_cast<std::size_t>(runs.nres));
      const std::size_t residue = at / nspec % static_cast<std::size_t>(runs.nres);
      refuse(run_names[run] + " gives residue " + std::to_string(residue + 1) + " crosspeak " +
             std::to_string(peak) + " of set " + std::to_string(k + 1) + ", which has " +
             std::to_string(npeak[k]) + " records");
    }
  }
}

namespace {

std::string shown_value(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

}  // namespace

std::vector<SetRecords> read_records(const std::string& dir, std::size_t nset) {
  std::vector<SetRecords> out;
  // Files are numbered from 1, so setK.txt ends up at index K - 1, the indexing that check_fit and
  // check_values use.
  for (std::size_t k = 1; k <= nset; ++k) {
    const std::string path = dir + "/set" + std::to_string(k) + ".txt";
    std::string text;
    // Caught and thrown anew so that the message names the file.
    try {
      text = peaks::load_file(path);
    } catch (const FatalError& error) {
      throw failure(path + ": " + error.what(), false);
    }
    CrosspeakFileValues file = read_crosspeak_values(text);
    // A negative count stands for a first word that is not a number of crosspeaks.
    if (file.npeak < 0) {
      throw failure(path + " line 1: expected the number of crosspeaks, found " +
                        peaks::shown(file.first_word),
                    false);
    }
    SetRecords set{path, file.npeak, std::move(file.values), std::move(file.tolerances),
                   std::move(file.labels)};
    out.push_back(std::move(set));
  }
  return out;
}

std::vector<int> record_counts(const std::vector<SetRecords>& sets) {
  std::vector<int> out;
  for (const SetRecords& set : sets) out.push_back(set.npeak);
  return out;
}

void check_values(const std::vector<SetRecords>& sets, const std::string& result,
                  const ResultLayout& layout) {
  std::FILE* file = std::fopen(result.c_str(), "rb");
  if (file == nullptr) return;  // read once already; a stream cannot be read again
  LineReader in;
  in.name = result;
  in.file = file;
  // Each set takes 4 characters for the crosspeak number and 8 for each value, after 6 characters
  // at the start of the line. With 3 values the block is 28 wide: set 2 starts at 34 and its first
  // value at 38.
  const std::size_t block = 4 + 8 * static_cast<std::size_t>(layout.nvalue);
  std::string line;
  try {
    while (next_line(in, line)) {
      // The file was checked when it was read; a line that differs now is not looked at.
      if (line.size() != line_length(layout) || line.substr(1, 5) == "Z 999") continue;
      for (std::size_t k = 0; k < sets.size() && k < static_cast<std::size_t>(layout.nspec); ++k) {
        const std::size_t at = 6 + k * block;
        const int peak = std::abs(std::atoi(line.substr(at, 4).c_str()));
        const SetRecords& set = sets[k];
        // Zero names no record and would give index -1 below. Sets whose values are unknown are
        // passed over, and a number beyond the records is left to check_fit.
        if (peak == 0 || set.values.empty() || peak > set.npeak) continue;
        const std::vector<double>& want = set.values[static_cast<std::size_t>(peak - 1)];
        for (std::size_t j = 0; j < want.size() && j < static_cast<std::size_t>(layout.nvalue);
             ++j) {
          const std::string field = line.substr(at + 4 + 8 * j, 8);
          double shown = 0;
          if (!peaks::parse_number(peaks::trim(field), shown)) continue;  // asterisks, nan
          // One decimal, rounded by the program's own rule: a tie may round either way here.
          if (std::fabs(shown - static_cast<float>(want[j])) > 0.0501) {
            throw failure(result + " line " + std::to_string(in.line_number) +
                              ": the result files do not come from this prepared folder: "
                              "crosspeak " +
                              std::to_string(peak) + " of set " + std::to_string(k + 1) +
                              " shows " + std::string(peaks::trim(field)) + " in value column " +
                              std::to_string(j + 1) + ", but " + set.file + " has " +
                              shown_value(want[j]),
                          false);
          }
        }
      }
    }
  } catch (...) {
    // The stream has no owner that closes it, so it is closed here before the error goes on, and
    // below on the normal way out.
    std::fclose(file);
    throw;
  }
  std::fclose(file);
}

// Both an empty text and "." count as absent. Experiments "hnca" with the description "sample A"
// give "set 1: hnca - sample A" for the first set; without experiments the file name takes their
// place.
std::vector<std::string> set_labels(const Mapping& mapping) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < mapping.sets.size(); ++k) {
    const MappedSet& set = mapping.sets[k];
    std::string label =
        "set " + std::to_string(k + 1) + ": " +
        (set.experiments.empty() || set.experiments == "." ? set.file : set.experiments);
    if (!set.description.empty() && set.description != ".") label += " - " + set.description;
    out.push_back(label);
  }
  return out;
}

Mapping load_mapping(const std::string& dir) {
  const std::string path = dir + "/mapping.tsv";
  std::string text;
  try {
    text = peaks::load_file(path, kMaxMappingBytes);
  } catch (const FatalError& error) {
    // Only loading is inside the try block: errors from read_mapping already name the path and
    // would otherwise carry it twice.
    throw failure(path + ": " + error.what(), false);
  }
  return read_mapping(text, path);
}

}  // namespace xpassign
