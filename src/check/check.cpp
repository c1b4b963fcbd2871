/*
 * Runs the dialogue's own reading stages on the answers, then goes over the filled model and
 * parameters for input that is accepted but probably not meant. check_answers drives it: it keeps
 * the raw text, lets the stages fill the model, and notes the file position just before the run
 * parameters. The checks append their findings to one shared list, so the order of the calls is
 * the order of the lines the caller gets. The weight check needs the raw text and the noted
 * position together, because it reads part of the answers a second time to find line numbers.
 */
#include "check/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string_view>

#include "control/dialogue.h"
#include "io/free_form_read.h"
#include "io/text.h"
#include "model/candidates.h"
#include "output/result_file.h"

namespace xpassign {

namespace {

using Warnings = std::vector<std::string>;

std::string in_quotes(std::string_view text) {
  std::string out(1, '\'');
  out.append(text).push_back('\'');
  return out;
}

std::string trimmed(const std::string& stored) {
  return std::string(trimmed_name(stored));
}

// %g gives up to six significant digits and drops trailing zeros, so a weight of 10.0 is shown as
// 10 and one of 0.50 as 0.5.
std::string shown(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Plain ASCII ranges, so the answer does not depend on the locale and a char with a negative value
// is simply not a letter.
bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}

// Whether the codes, taken three at a time, are all names of amino acids (in any case).
bool reads_as_three_letter_codes(const std::string& codes) {
  static const std::array<std::string_view, 25> names = {
      "ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE", "LEU", "LYS", "MET",
      "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL", "SEC", "PYL", "ASX", "GLX", "XAA"};
  // At least two whole triples are needed: ALAGLY passes on to the lookup as ALA and GLY, while
  // ALA alone or the five characters ALAGL are turned down here. The multiple of three also means
  // that substr below never returns a short piece.
  if (codes.size() < 6 || codes.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < codes.size(); i += 3) {
    std::string name = codes.substr(i, 3);
    // Only this copy is folded to upper case, so Ala and ala are found too; the sequence itself
    // keeps its case, which check_sequence reports on separately.
    for (char& c : name) c = is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
    if (std::find(names.begin(), names.end(), name) == names.end()) return false;
  }
  return true;
}

void check_sequence(const Dialogue& d, Warnings& out) {
  const std::string file = trimmed(d.params.sequence_file) + ": ";
  const std::string& codes = d.model.sequence;
  if (!codes.empty() && (codes[0] == '>' || codes[0] == ';')) {
    out.push_back(file + "the sequence starts with " + in_quotes(codes.substr(0, 1)) +
                  ", as a FASTA header does: every character of the header line is read as a "
                  "residue code");
    return;  // the header's characters would make every other finding noise
  }
  // This finding does not end the check: a sequence such as AlaGly is reported here and again
  // below for its lower-case codes.
  if (reads_as_three_letter_codes(codes)) {
    out.push_back(file + "the sequence reads as three-letter codes (" +
                  in_quotes(codes.substr(0, 9)) + "...); each letter is read as one residue, " +
                  std::to_string(codes.size()) + " in all");
  }
  const auto lower = std::count_if(codes.begin(), codes.end(), is_lower);
  if (lower > 0) {
    out.push_back(file + std::to_string(lower) + " of the " + std::to_string(codes.size()) +
                  " residue codes " + (lower == 1 ? "is" : "are") +
                  " lower case, and a lower-case code matches only lower-case label characters");
  }
  // Only the first character that is not a letter is reported, however many there are. The offset
  // is counted from 0 and residues from 1, hence the + 1 in the message: offset 4 is residue 5.
  const auto other =
      std::find_if(codes.begin(), codes.end(), [](char c) { return !is_upper(c) && !is_lower(c); });
  if (other != codes.end()) {
    out.push_back(file + "residue " + std::to_string(other - codes.begin() + 1) + " has the code " +
                  in_quotes(std::string(1, *other)) + ", which is not a letter");
  }
}

// The label's residue types: its characters other than digits and blanks.
bool label_names_type(std::string_view label, char code) {
  for (char c : label) {
    // The comparison keeps case, so code A is not found in a label that holds only a. A digit
    // never counts as a type, even if the sequence holds that digit as a code, because digits in a
    // label are residue numbers.
    if (c == code && !is_digit(c)) return true;
  }
  return false;
}

// False for a label of digits and blanks alone, such as 12. check_pre_assigned then has no types
// to compare with the residue's code and stays silent about them.
bool label_has_types(std::string_view label) {
  return std::any_of(label.begin(), label.end(), [](char c) { return !is_digit(c) && c != ' '; });
}

// Goes through the residue numbers in the labels of data set s (counted from 1) and reports those
// that are cut, out of range or at odds with the label's types. The valid ones are collected by
// residue in `given`, and the second loop uses that to find residues claimed by more than one
// crosspeak.
void check_pre_assigned(const Model& model, std::int32_t s, const std::string& file,
                        Warnings& out) {
  const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
  std::map<std::int32_t, std::vector<std::int32_t>> given;  // residue -> crosspeaks, in order
  for (std::int32_t p = 1; p <= sp.npeak; ++p) {
    const std::string& stored = sp.peak_label[static_cast<std::size_t>(p - 1)];
    const std::string_view label(stored.data(), label_length(stored));
    const std::string peak =
        file + "crosspeak " + std::to_string(p) + " (label " + in_quotes(label) + "): ";
    for (const LabelNumber& number : label_numbers(stored)) {
      // A long number gets its own finding and still goes on to the range test below with the
      // value that was read from it, so one number can give two lines.
      if (number.digits.size() > 4) {
        out.push_back(peak + "the number " + in_quotes(number.digits) + " is read as residue " +
                      std::to_string(number.value) + " (its first four digits)");
      }
      // This test has to come before the lookup in the sequence below, which uses value - 1 as an
      // index; 0 or a number above nres would reach outside the sequence.
      if (number.value < 1 || number.value > model.nres) {
        out.push_back(peak + "residue " + std::to_string(number.value) +
                      (number.value < 1 ? " does not exist"
                                        : " is beyond the sequence of " +
                                              std::to_string(model.nres) + " residues") +
                      "; the number is ignored");
        continue;
      }
      given[number.value].push_back(p);
      const char code = model.sequence[static_cast<std::size_t>(number.value - 1)];
      if (label_has_types(label) && !label_names_type(label, code)) {
        out.push_back(peak + "it is given in advance to residue " + std::to_string(number.value) +
                      ", whose code " + in_quotes(std::string(1, code)) +
                      " the label does not hold");
      }
    }
  }
  for (auto& [r, peaks] : given) {
    // p only grows in the loop above, so the list is ascending and equal entries stand next to
    // each other; unique works without a sort. Crosspeaks 3, 3, 7 become 3, 7, and 3, 3 becomes a
    // single 3, which is no clash.
    peaks.erase(std::unique(peaks.begin(), peaks.end()), peaks.end());  // a label naming r twice
    if (peaks.size() < 2) continue;
    std::string list;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
      // Puts a comma between the entries and "and" before the last: 3, 7, 9 reads "3, 7 and 9",
      // and two entries read "3 and 7". The last entry is also the highest crosspeak number, the
      // one named below as held.
      list += (i == 0 ? "" : i + 1 == peaks.size() ? " and " : ", ") + std::to_string(peaks[i]);
    }
    out.push_back(file + "residue " + std::to_string(r) + " is given crosspeaks " + list +
                  " in advance; it holds only " + std::to_string(peaks.back()));
  }
}

// Crosspeaks that no run can place: no residue of their types, a use limit of 0, or every
// residue of their types holding another crosspeak given in advance.
void check_placeable(const Model& model, std::int32_t s, const std::string& file, Warnings& out) {
  const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
  // Indexed by the crosspeak number itself, so slot 0 stays unused and the size is npeak + 1. The
  // max keeps a negative count from turning into a huge size.
  std::vector<bool> pre_assigned(static_cast<std::size_t>(std::max(sp.npeak, 0)) + 1, false);
  std::array<bool, 256> in_sequence{}, movable{};
  for (std::int32_t r = 1; r <= model.nres; ++r) {
    // Through unsigned char, since a plain char may be negative and would then index before the
    // start of the 256-entry tables.
    const auto code = static_cast<unsigned char>(model.sequence[static_cast<std::size_t>(r - 1)]);
    in_sequence[code] = true;
    // An ncand of -1 marks a residue whose crosspeak was given in advance; its first candidate is
    // then that crosspeak. Any other residue leaves its code movable, so one open residue is
    // enough for a code to count as open.
    if (sp.ncand[static_cast<std::size_t>(r - 1)] == -1) {
      pre_assigned[static_cast<std::size_t>(cand(sp, r, 1))] = true;
    } else {
      movable[code] = true;
    }
  }
  for (std::int32_t p = 1; p <= sp.npeak; ++p) {
    if (pre_assigned[static_cast<std::size_t>(p)]) continue;
    const std::string& stored = sp.peak_label[static_cast<std::size_t>(p - 1)];
    const std::string_view label(stored.data(), label_length(stored));
    // One fitting character is enough. With a label AG, all A residues fixed in advance and one G
    // open, the crosspeak can still be placed and gives no finding.
    bool matches = false, can_move = false;
    for (char c : label) {
      matches = matches || in_sequence[static_cast<unsigned char>(c)];
      can_move = can_move || movable[static_cast<unsigned char>(c)];
    }
    const std::string peak =
        file + "crosspeak " + std::to_string(p) + " (label " + in_quotes(label) + "): ";
    // The reasons are tried from the widest to the narrowest and only the first is reported. A
    // crosspeak without a match can never move either, so testing can_move first would give it the
    // wrong message.
    if (!matches) {
      out.push_back(peak +
                    "no residue of the sequence has a code of its label; it is never "
                    "assigned");
    } else if (!can_move) {
      out.push_back(peak +
                    "every residue of its types holds a crosspeak given in advance; it is "
                    "never assigned");
    } else if (sp.use_limit[static_cast<std::size_t>(p - 1)] == 0) {
      out.push_back(peak + "its use limit is 0; it is never assigned");
    }
  }
}

// A result file gives a crosspeak number four characters: a conflicting crosspeak 1000 (-1000)
// is written **** there, and no consensus can be formed from the runs.
void check_crosspeak_count(const Model& model, std::int32_t s, const std::string& file,
                           Warnings& out) {
  const std::int32_t npeak = model.spectrum[static_cast<std::size_t>(s - 1)].npeak;
  // 999 is the last number whose negative form fits four characters: -999 takes four, -1000 takes
  // five.
  if (npeak <= 999) return;
  out.push_back(file + std::to_string(npeak) +
                " crosspeaks; a result file numbers at most 999 per data set (a conflicting "
                "crosspeak from 1000, -1000, and any from 10000 are written ****, and no "
                "consensus can read the runs)");
}

// The first line that is not blank of the answer that takes bytes [from, to) of the answers,
// and its line number.
struct AnswerText {
  // Starts at 1 because lines are counted from 1; answer_between adds the line feeds that come
  // before the answer.
  long line_number = 1;
  std::string text;
};

AnswerText answer_between(std::string_view answers, long from, long to) {
  AnswerText answer;
  answer.line_number += std::count(answers.begin(), answers.begin() + from, '\n');
  std::string_view rest =
      answers.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  for (;;) {
    const std::size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    // Drops the carriage returns of files with CR LF line ends, so a line holding only one counts
    // as blank and none gets into a message.
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    // The second condition ends the loop on the last piece, even a blank one. Without it end + 1
    // would wrap to 0, nothing would be removed and the loop would never finish.
    if (line.find_first_not_of(" \t") != std::string::npos || end == std::string_view::npos) {
      answer.text = line;
      return answer;
    }
    rest.remove_prefix(end + 1);
    ++answer.line_number;
  }
}

// A comma between two digits in an answer without a full stop: a decimal comma, which the
// program reads as the end of a value.
bool has_decimal_comma(std::string_view text) {
  // With a full stop present, as in 0.5,1.0, the comma is taken for a separator between two values
  // and nothing is reported.
  if (text.find('.') != std::string_view::npos) return false;
  // The bounds keep both neighbours inside the text, and text shorter than three characters skips
  // the loop. In 0,5 the comma at index 1 stands between two digits and is found; in 1, 2 a blank
  // follows it, so it is not.
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == ',' && is_digit(text[i - 1]) && is_digit(text[i + 1])) return true;
  }
  return false;
}

// Reads the seed and weight answers again from where the parameter questions start, to find the
// lines of the weights.
void check_weights(InputChannel& answers, std::string_view text, long start,
                   const RunParameters& params, std::string_view answers_name, Warnings& out) {
  // The new channel shares the file of `answers`, so this second reading moves that file's
  // position too. The dialogue must be finished with the answers by then.
  InputChannel again{answers.file, answers.label, false, false};
  std::fseek(again.file, start, SEEK_SET);
  std::int32_t seed = 0;
  ReadItem seed_item = integer_item(seed);
  // The seed is read only to get past its answer; the first weight answer starts where this read
  // stops.
  free_form_read(again, {&seed_item, 1});
  // The messages show the weights the dialogue arrived at. The values read again below serve only
  // to move the file position from one answer to the next.
  const float weights[4][2] = {{params.w1i, params.w1f},
                               {params.w2i, params.w2f},
                               {params.w3i, params.w3f},
                               {params.w4i, params.w4f}};
  for (int k = 0; k < 4; ++k) {
    float initial = 0, final_value = 0;
    ReadItem items[2] = {real_item(initial), real_item(final_value)};
    // The positions before and after the read bound the bytes this weight's answer took, and they
    // serve as offsets into `text`. That works because `text` was read from the same file,
    // starting at its first byte.
    const long from = std::ftell(again.file);
    free_form_read(again, items);
    const AnswerText answer = answer_between(text, from, std::ftell(again.file));
    if (!has_decimal_comma(answer.text)) continue;
    out.push_back(std::string(answers_name) + " line " + std::to_string(answer.line_number) + ": " +
                  in_quotes(answer.text) + " gives w" + std::to_string(k + 1) + " from " +
                  shown(weights[k][0]) + " to " + shown(weights[k][1]) +
                  ": a comma separates two values; decimals are written with a point");
  }
}

// A file as the program would open it: its name without the blanks at both ends, and the
// device and inode when it exists, so that two names of one file are told.
struct FileName {
  std::string name, what;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

FileName file_name(const std::string& stored, std::string what) {
  FileName file{trimmed(stored), std::move(what)};
  struct stat info {};
  // A name with a zero byte inside is not looked up: c_str() would end at that byte, and stat
  // would report on some other, shorter name.
  if (!file.name.empty() && file.name.find('\0') == std::string::npos &&
      stat(file.name.c_str(), &info) == 0) {
    file = {file.name, file.what, true, info.st_dev, info.st_ino};
  }
  return file;
}

// Equal names match even when no such file exists yet. Different names match only if both exist
// with the same device and inode, as with a.txt and ./a.txt or a link and its target. An empty
// name matches nothing, so two files left unnamed are not reported as one.
bool same_file(const FileName& a, const FileName& b) {
  if (a.name.empty() || b.name.empty()) return false;
  return a.name == b.name || (a.exists && b.exists && a.device == b.device && a.inode == b.inode);
}

// Input files read twice, and output files that would replace an input file.
void check_file_names(const Dialogue& d, std::string_view answers_name, Warnings& out) {
  const std::string where = std::string(answers_name) + ": ";
  std::vector<FileName> inputs = {file_name(d.params.sequence_file, "the sequence file")};
  for (std::size_t s = 0; s < d.model.crosspeak_file.size(); ++s) {
    FileName file = file_name(d.model.crosspeak_file[s],
                              "the crosspeak file of data set " + std::to_string(s + 1));
    // Starts at 1 to pass over the sequence file at index 0, so a crosspeak file is compared with
    // the crosspeak files before it. It joins the list only after the loop and so never meets
    // itself.
    for (std::size_t t = 1; t < inputs.size(); ++t) {
      if (same_file(inputs[t], file)) {
        out.push_back(where + file.what + " is " + inputs[t].what + " too, " +
                      in_quotes(file.name));
      }
    }
    inputs.push_back(std::move(file));
  }
  const FileName connection = file_name(d.params.connection_file, "the connection table");
  for (const FileName& input : inputs) {
    if (same_file(input, connection)) {
      out.push_back(where + "the connection table " + in_quotes(connection.name) + " is " +
                    input.what);
    }
  }
  // Added only now, after its own comparison with the other inputs; the output files below are
  // tested against it as well.
  inputs.push_back(connection);
  // A run log or result file of the same name replaces the input file when the runs start.
  std::vector<FileName> outputs = {file_name(d.params.misc_name, "the run log")};
  // At most 1000 result names are tried, which bounds the stat calls when a huge run count is
  // given; a count below 1 adds none.
  for (std::int32_t irun = 1; irun <= std::min(d.params.nrun, 1000); ++irun) {
    outputs.push_back(file_name(result_file_name(d.params.base_name, irun),
                                "the result file of run " + std::to_string(irun)));
  }
  for (const FileName& output : outputs) {
    for (const FileName& input : inputs) {
      if (!same_file(output, input)) continue;
      out.push_back(where + output.what + " " + in_quotes(output.name) + " would replace " +
                    input.what);
      // One finding for an output file is enough, even when several inputs are the same file.
      break;
    }
  }
}

void check_run_counts(const Dialogue& d, std::string_view answers_name, Warnings& out) {
  const RunParameters& p = d.params;
  const std::string where = std::string(answers_name) + ": ";
  if (p.nrun < 1) out.push_back(where + std::to_string(p.nrun) + " runs: no run takes place");
  // A step count below 1 makes the attempts irrelevant, so only one of the two is reported.
  // Otherwise the whole-number division decides: 2 attempts for 3 data sets give 0 and a finding,
  // 3 give 1 and none. The test of nspec comes first to keep a zero out of the division.
  if (p.nstep < 1) {
    out.push_back(where + std::to_string(p.nstep) +
                  " steps: every run keeps the crosspeaks "
                  "given in advance and nothing else");
  } else if (d.model.nspec > 0 && p.nattempt / d.model.nspec < 1) {
    out.push_back(where + std::to_string(p.nattempt) + " attempts a step for " +
                  std::to_string(d.model.nspec) +
                  " data sets: a step makes an attempt on each data " + "set only for every full " +
                  std::to_string(d.model.nspec) + ", so no attempt is made");
  }
}

// All of the channel's bytes; the channel is left at its start.
std::string whole_text(std::FILE* file) {
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  // fseek also clears the end-of-file state that the last fread left behind, so the dialogue can
  // read from this channel again.
  std::fseek(file, 0, SEEK_SET);
  return text;
}

}  // namespace

std::vector<std::string> check_answers(InputChannel& answers, OutputChannel& screen,
                                       std::string_view answers_name) {
  const std::string text = whole_text(answers.file);
  Dialogue d{answers, screen, {}, {}, {}};
  ask_sequence(d);
  ask_crosspeak_files(d);
  // Needs the crosspeak files that the stage before has read, and must be done before the checks
  // look at labels, candidates and use limits.
  for (std::int32_t s = 1; s <= d.model.nspec; ++s) prepare_data_set(screen, d.model, s);
  ask_connection_table(d);
  // Taken between the two stages on purpose: this is where the seed answer begins, and
  // check_weights starts its second reading here.
  const long parameters_start = std::ftell(answers.file);
  ask_run_parameters(d);

  Warnings out;
  check_sequence(d, out);
  for (std::int32_t s = 1; s <= d.model.nspec; ++s) {
    const std::string file =
        trimmed(d.model.crosspeak_file[static_cast<std::size_t>(s - 1)]) + ": ";
    check_pre_assigned(d.model, s, file, out);
    check_placeable(d.model, s, file, out);
    check_crosspeak_count(d.model, s, file, out);
  }
  check_weights(answers, text, parameters_start, d.params, answers_name, out);
  check_file_names(d, answers_name, out);
  check_run_counts(d, answers_name, out);
  return out;
}

}  // namespace xpassign
