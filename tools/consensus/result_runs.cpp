/*
 * Parses the fixed-width result files of several runs into one set of arrays and checks the runs
 * against each other. The texts are cut into lines, the layout is inferred from the length of the
 * first line and, where several layouts have that length, from the fields of all lines, and then
 * each line is checked and read under that layout. The residues of the first file are the
 * reference that the later files must repeat in the same order. Lines are held as views into the
 * caller's texts, which must stay alive and unchanged during the call. Faults in the input are
 * thrown as ConsensusError.
 */
#include "result_runs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "consensus_error.h"
#include "io/text.h"

namespace xpassign {

namespace {

constexpr std::size_t head_width = result_code_width + result_residue_width;
constexpr std::size_t peak_width = result_peak_width;
constexpr std::size_t value_width = result_value_width;
// A line is a head and blocks of peak width: one for each crosspeak field, two for each value.
static_assert(value_width == 2 * peak_width);

bool all_asterisks(std::string_view field) {
  // An empty field has no character other than '*' either, so it needs its own test.
  return !field.empty() && field.find_first_not_of('*') == std::string_view::npos;
}

// A right-justified integer: blanks, an optional minus sign, at least one digit.
std::optional<std::int32_t> integer_field(std::string_view field) {
  std::size_t i = field.find_first_not_of(' ');
  // A blank field is a fault, not a zero.
  if (i == std::string_view::npos) return std::nullopt;
  const bool negative = field[i] == '-';
  if (negative) ++i;
  // Rejects a minus sign without digits, and more than nine digits: 999999999 still fits in 32
  // bits, so the sum below cannot overflow.
  if (i == field.size() || field.size() - i > 9) return std::nullopt;
  std::int32_t value = 0;
  for (; i < field.size(); ++i) {
    // A blank after the digits fails here, which is what enforces right-justification: "12  " is
    // refused.
    if (!is_digit(field[i])) return std::nullopt;
    value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

// Not-a-number and infinity as the C library spells them, right-justified.
bool special_real(std::string_view field) {
  std::size_t i = field.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (field[i] == '-' || field[i] == '+') ++i;
  std::string word;
  // Setting bit 0x20 turns ASCII capitals into small letters. No character other than a letter can
  // become one of those compared below, so nothing else matches by accident.
  for (; i < field.size(); ++i) word.push_back(static_cast<char>(field[i] | 0x20));
  return word == "nan" || word == "inf" || word == "infinity";
}

// A right-justified real with exactly one decimal, or asterisks when it did not fit.
bool real_field(std::string_view field) {
  const std::size_t n = field.size();
  if (all_asterisks(field)) return true;
  // "    12.5" has its point second to last, and "    12" before it must be an integer. In "
  // .5" that part is blank, so the field is refused.
  if (n >= 3 && field[n - 2] == '.' && is_digit(field[n - 1])) {
    return integer_field(field.substr(0, n - 2)).has_value();
  }
  return special_real(field);
}

// Turns a position counted from 0 into columns counted from 1, both ends included: position 2 and
// width 4 give "columns 3-6".
std::string columns(std::size_t pos, std::size_t width) {
  return "columns " + std::to_string(pos + 1) + "-" + std::to_string(pos + width);
}

// Owns no text: the name and the lines point into a ResultText.
struct FileLines {
  std::string_view name;
  std::vector<std::string_view> lines;
};

std::vector<FileLines> split_files(std::span<const ResultText> files) {
  std::vector<FileLines> out;
  // The loop variable must stay a reference, since views into a copy would dangle after each pass.
  for (const ResultText& file : files) out.push_back({file.name, split_lines(file.text)});
  return out;
}

// The line index counts from 0 and is printed from 1.
[[noreturn]] void fault_at(std::string_view name, std::size_t line_index, const std::string& what) {
  throw ConsensusError(std::string(name) + " line " + std::to_string(line_index + 1) + ": " + what,
                       false);
}

std::string describe(const ResultLayout& layout) {
  auto plural = [](int n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  return plural(layout.nspec, "data set") + " of " + plural(layout.nvalue, "value");
}

// Position of the first line that does not fit `layout`, as (file, line); none if all fit.
std::optional<std::pair<std::size_t, std::size_t>> first_misfit(const std::vector<FileLines>& all,
                                                                const ResultLayout& layout) {
  const std::size_t length = line_length(layout);
  for (std::size_t f = 0; f < all.size(); ++f) {
    for (std::size_t l = 0; l < all[f].lines.size(); ++l) {
      std::string_view line = all[f].lines[l];
      // The length is compared first because field_fault reads at fixed positions and needs a line
      // of exactly this length.
      if (line.size() != length || !field_fault(line, layout).empty()) return {{f, l}};
    }
  }
  return std::nullopt;
}

ResultLayout infer_from_lines(const std::vector<FileLines>& all, std::optional<int> given_nspec) {
  const FileLines* first = nullptr;
  for (const FileLines& file : all) {
    if (!file.lines.empty()) {
      first = &file;
      break;
    }
  }
  // With no line in any file there is nothing to infer from, so the given number of sets is kept,
  // or 0.
  if (first == nullptr) return {given_nspec.value_or(0), 0};

  const std::size_t length = first->lines[0].size();
  // A line of 18 characters, for example, is either one set with one value or three sets without
  // values.
  std::vector<ResultLayout> candidates = layouts_of_length(length);
  if (given_nspec) {
    std::erase_if(candidates, [&](const ResultLayout& c) { return c.nspec != *given_nspec; });
  }
  if (candidates.empty()) {
    const std::string line = "a line of " + std::to_string(length) + " characters ";
    fault_at(first->name, 0,
             given_nspec ? line + "does not fit " + std::to_string(*given_nspec) + " data sets"
                         : line + "fits no layout of 6 + sets x (4 + 8 x values) characters");
  }
  // A single candidate is returned without looking at the fields; read_runs reports any line that
  // does not fit it.
  if (candidates.size() == 1) return candidates[0];

  // Keep the layouts under which every line of every file parses. When none does, the one that
  // parses furthest is taken, so that the fault is reported where that layout breaks.
  std::vector<ResultLayout> fitting;
  // Candidates come with the fewest sets first, and only a strictly later misfit replaces the
  // choice, so ties go to fewer sets. Positions compare by file, then by line.
  ResultLayout furthest = candidates[0];
  std::pair<std::size_t, std::size_t> furthest_at{0, 0};
  for (const ResultLayout& candidate : candidates) {
    const auto misfit = first_misfit(all, candidate);
    if (!misfit) {
      fitting.push_back(candidate);
    } else if (*misfit > furthest_at) {
      furthest_at = *misfit;
      furthest = candidate;
    }
  }
  if (fitting.size() == 1) return fitting[0];
  if (fitting.empty()) return furthest;
  std::string list;
  for (const ResultLayout& candidate : fitting) {
    list += (list.empty() ? "" : ", ") + describe(candidate);
  }
  // Several layouts fit when a value field is all asterisks, since it also reads as two crosspeak
  // fields of asterisks. A length and a number of sets allow at most one layout, so giving the
  // number settles it.
  throw ConsensusError(
      "cannot tell the number of data sets: the lines fit " + list + "; give it with --sets N",
      false);
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Empty lines within the text are kept, so an index into the result plus one is the line's
  // number in the file.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

std::vector<ResultLayout> layouts_of_length(std::size_t length) {
  // The first test also keeps the unsigned subtraction from wrapping.
  if (length < head_width || (length - head_width) % peak_width != 0) return {};
  const std::size_t blocks = (length - head_width) / peak_width;  // nspec x (1 + 2 x nvalue)
  // The line is only a head, without any data set.
  if (blocks == 0) return {{0, 0}};
  std::vector<ResultLayout> out;
  for (std::size_t nspec = 1; nspec <= blocks; ++nspec) {
    // Each set has one block for its crosspeak and two for each value, so its share must be a
    // whole, odd number. Three blocks allow 1 set (3 blocks, one value) and 3 sets (1 block, no
    // value); 2 sets do not divide them.
    if (blocks % nspec != 0 || (blocks / nspec) % 2 == 0) continue;
    out.push_back({static_cast<int>(nspec), static_cast<int>((blocks / nspec - 1) / 2)});
  }
  return out;
}

// The line must have exactly line_length(layout) characters. Fields are checked from left to right
// and the first fault is returned.
std::string field_fault(std::string_view line, const ResultLayout& layout) {
  if (line[0] != ' ') return "column 1: the residue code field does not start with a blank";
  const std::string_view number = line.substr(result_code_width, result_residue_width);
  // Asterisks are not accepted here, unlike in the fields after it, because read_runs needs the
  // number to identify the residue.
  if (!integer_field(number)) {
    return columns(result_code_width, result_residue_width) + ": residue number '" +
           std::string(number) + "' is not an integer";
  }
  std::size_t pos = head_width;
  for (int k = 1; k <= layout.nspec; ++k) {
    std::string_view peak = line.substr(pos, peak_width);
    // A crosspeak that was too wide still fits the layout. read_runs refuses it later, and only on
    // residue lines.
    if (!integer_field(peak) && !all_asterisks(peak)) {
      return columns(pos, peak_width) + ": crosspeak field '" + std::string(peak) +
             "' of data set " + std::to_string(k) + " is not an integer";
    }
    pos += peak_width;
    // With two sets of one value, the crosspeak of set 1 is in columns 7-10, its value in 11-18,
    // and set 2 starts at column 19.
    for (int j = 0; j < layout.nvalue; ++j, pos += value_width) {
      std::string_view value = line.substr(pos, value_width);
      if (!real_field(value)) {
        return columns(pos, value_width) + ": value field '" + std::string(value) +
               "' of data set " + std::to_string(k) + " is not a real with one decimal";
      }
    }
  }
  return {};
}

// The result is not proof that every line fits: read_runs makes that check.
ResultLayout infer_layout(std::span<const ResultText> files, std::optional<int> given_nspec) {
  return infer_from_lines(split_files(files), given_nspec);
}

ResultRuns read_runs(std::span<const ResultText> files, std::optional<int> given_nspec) {
  const std::vector<FileLines> all = split_files(files);
  ResultRuns runs;
  runs.layout = infer_from_lines(all, given_nspec);
  // Files without lines count as runs too.
  runs.nrun = static_cast<int>(files.size());
  const std::size_t length = line_length(runs.layout);
  const int nspec = runs.layout.nspec;
  // The distance between the crosspeak fields of neighbouring sets: 4 + 8 = 12 characters with one
  // value.
  const std::size_t block = peak_width + value_width * static_cast<std::size_t>(runs.layout.nvalue);

  std::string_view length_source;  // the file whose first line set the line length
  for (const FileLines& file : all) {
    if (!file.lines.empty()) {
      length_source = file.name;
      break;
    }
  }
  auto residue = [](char code, std::int32_t number) {
    return "residue " + std::to_string(number) + " (" + std::string(1, code) + ")";
  };

  for (std::size_t f = 0; f < all.size(); ++f) {
    const FileLines& file = all[f];
    int nres_here = 0;
    std::optional<std::size_t> first_spare;
    for (std::size_t l = 0; l < file.lines.size(); ++l) {
      std::string_view line = file.lines[l];
      // Must come before field_fault and the fixed positions used below.
      if (line.size() != length) {
        fault_at(file.name, l,
                 "the line has " + std::to_string(line.size()) + " characters, not " +
                     std::to_string(length) + " as line 1 of " + std::string(length_source));
      }
      if (std::string fault = field_fault(line, runs.layout); !fault.empty()) {
        fault_at(file.name, l, fault);
      }
      const char code = line[1];
      // field_fault has accepted this field, so the optional holds a value.
      const std::int32_t number =
          *integer_field(line.substr(result_code_width, result_residue_width));
      // Code Z with number 999 marks a spare-crosspeak line; Z with another number is an ordinary
      // residue. Skipping it here means that its crosspeak fields may hold asterisks.
      if (code == 'Z' && number == 999) {
        if (!first_spare) first_spare = l;
        continue;
      }
      if (first_spare) fault_at(file.name, l, "a residue line after the spare-crosspeak lines");
      const int i = nres_here++;
      // runs.nres is still 0 while the first file is read, so this branch must come before the
      // comparison with it.
      if (f == 0) {
        runs.code.push_back(code);
        runs.number.push_back(number);
      } else if (i >= runs.nres) {
        fault_at(file.name, l,
                 residue(code, number) + " beyond the " + std::to_string(runs.nres) +
                     " residues of " + std::string(all[0].name));
      } else if (code != runs.code[i] || number != runs.number[i]) {
        // Residue i stands on line i + 1 of the first file because no spare line may come before a
        // residue line.
        fault_at(file.name, l,
                 residue(code, number) + ", but line " + std::to_string(i + 1) + " of " +
                     std::string(all[0].name) + " has " + residue(runs.code[i], runs.number[i]));
      }
      // Appending by run, residue and set gives the order promised for peak, provided each run has
      // exactly nres residues, which the checks around this loop enforce. With 10 residues and 2
      // sets, run 1, residue 3, set 1 is at (10 + 3) * 2 + 1 = 27.
      for (std::size_t k = 0; k < static_cast<std::size_t>(nspec); ++k) {
        const std::optional<std::int32_t> peak =
            integer_field(line.substr(head_width + k * block, peak_width));
        // After field_fault only a field of asterisks can fail here.
        if (!peak) {
          fault_at(file.name, l,
                   "the crosspeak number of data set " + std::to_string(k + 1) +
                       " was too wide for its field (****); no consensus can be formed with it");
        }
        runs.peak.push_back(*peak);
      }
    }
    if (f == 0) {
      runs.nres = nres_here;
    } else if (nres_here < runs.nres) {
      // Points at the first spare line, or just past the end if there is none. All residues read
      // so far matched, so nres_here is the index of the first missing one.
      fault_at(file.name, first_spare.value_or(file.lines.size()),
               std::to_string(nres_here) + " residue lines, but " + std::string(all[0].name) +
                   " has " + std::to_string(runs.nres) + "; " +
                   residue(runs.code[nres_here], runs.number[nres_here]) + " is missing");
    }
  }
  return runs;
}

std::string load_file(const std::string& path) {
  // Binary mode keeps the bytes as they are on every platform; split_lines removes the carriage
  // returns.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr)
    throw ConsensusError("cannot open " + path + ": " + std::strerror(errno), false);
  std::string text;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  // fread returns 0 at the end of the file and on an error alike, so only ferror tells them apart.
  const bool failed = std::ferror(in) != 0;
  // Saved now because fclose may change errno before the message is built.
  const int error = errno;
  std::fclose(in);
  if (failed) throw ConsensusError("cannot read " + path + ": " + std::strerror(error), false);
  return text;
}

}  // namespace xpassign
