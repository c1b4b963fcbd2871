/*
 * Reads one protein sequence from plain or FASTA text in one-letter or three-letter codes. A first
 * pass over the whole text decides the form and a second reads the lines in that form, so a file
 * cannot mix the two. Residues are numbered as they are added, and the flags for lower case and
 * for the closing '*' carry over from line to line.
 */
#include "peaklists/protein_sequence_reader.h"

#include "peaklists/reader_text.h"
#include "peaklists/residue_names.h"

namespace xpassign::peaks {
namespace {

std::vector<std::string_view> split_names(std::string_view line) {
  return split_words(line, ',');
}

// Three-letter names when every word has three letters and most of them are residue names; a
// one-letter text split into words of three would be a strange file, and its unknown names say so.
bool is_three_letter(std::string_view text) {
  LineCursor lines{text};
  std::string_view line;
  std::size_t words = 0, known = 0;
  while (lines.next(line)) {
    if (!trim(line).empty() && trim(line).front() == '>') continue;
    for (std::string_view w : split_names(line)) {
      // A single word of another length settles it: the text is read as one-letter codes.
      if (w.size() != 3) return false;
      ++words;
      if (code_of_name(w) != 0) ++known;
    }
  }
  // More than half must be known: 3 of 5 words pass (6 > 5), 2 of 4 do not (4 > 4).
  return words > 0 && 2 * known > words;
}

void add_residue(SequenceRead& read, char code) {
  Residue r;
  r.code = code;
  r.name = name_of_code(code);
  // The size before the push plus one, so the codes run on across lines; the chain stays empty.
  r.sequence_code = std::to_string(read.residues.size() + 1);
  read.residues.push_back(r);
}

void read_one_letter(std::string_view line, const std::string& file, int number, bool& lower,
                     bool& ended, SequenceRead& read) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (is_blank(c)) continue;
    // Tested before the '*' itself, so a second '*' is an error too, while blanks after the first
    // are skipped.
    if (ended)
      throw input_error(file, number, "residue codes after the '*' that ends the sequence");
    if (c == '*') {
      ended = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      throw input_error(file, number,
                        "a digit is not a residue code: " + shown(line.substr(i, 1)) +
                            " (give the sequence alone, without numbers)");
    }
    if (c >= 'a' && c <= 'z') lower = true;
    char upper = to_upper(std::string_view(&c, 1))[0];
    if (name_of_code(upper).empty()) {
      throw input_error(
          file, number,
          shown(line.substr(i, 1)) + " is not one of the residue codes ACDEFGHIKLMNPQRSTVWY");
    }
    add_residue(read, upper);
  }
}

void read_three_letter(std::string_view line, const std::string& file, int number, bool& lower,
                       SequenceRead& read) {
  for (std::string_view w : split_names(line)) {
    char code = code_of_name(w);
    if (code == 0)
      throw input_error(file, number, shown(w) + " is not a residue name (as in MET GLN ILE)");
    if (w != to_upper(w)) lower = true;
    add_residue(read, code);
  }
}

}  // namespace

SequenceRead read_sequence(std::string_view text, const std::string& file) {
  SequenceRead read;
  const bool three = is_three_letter(text);
  bool lower = false, ended = false, header_seen = false;
  LineCursor lines{text};
  std::string_view line;
  while (lines.next(line)) {
    std::string_view t = trim(line);
    if (!t.empty() && t.front() == '>') {
      // A header that follows residues is refused even when those residues had no header of their
      // own.
      if (header_seen || !read.residues.empty()) {
        throw input_error(file, lines.number,
                          "a second FASTA record; the file must hold the one sequence to assign");
      }
      header_seen = true;
      read.warnings.push_back({file, lines.number, "FASTA header skipped: " + shown(t)});
      continue;
    }
    if (three) {
      read_three_letter(line, file, lines.number, lower, read);
    } else {
      read_one_letter(line, file, lines.number, lower, ended, read);
    }
  }
  if (read.residues.empty()) throw input_error(file, 0, "no residue codes in the sequence file");
  if (lower) read.warnings.push_back({file, 0, "lower-case residue codes read as upper case"});
  return read;
}

}  // namespace xpassign::peaks
