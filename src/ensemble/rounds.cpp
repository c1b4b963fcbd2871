/*
 * Finds what the runs of a round agree on and writes it into the crosspeak labels of the next.
 * strong_cells counts, for each residue and data set, how often each crosspeak was given and keeps
 * the clear majorities. pin_strong_cells takes these cells and a copy of the original records and
 * lets pin_label add the residue number to each chosen label. The two read_..._at functions load
 * single input files through the program's own readers.
 */
#include "ensemble/rounds.h"

#include <cstdlib>
#include <map>

#include "formats/result_files.h"
#include "input/crosspeak_reader.h"
#include "input/sequence_reader.h"
#include "io/fatal.h"
#include "io/text.h"
#include "model/candidates.h"

namespace xpassign {

namespace fs = std::filesystem;

namespace {

// Characters that may separate an appended residue number from digits before it.
char separator_for(const std::string& sequence) {
  // The first of these that the sequence does not contain, or a null character when it contains
  // them all, in which case pin_label gives up.
  for (char c : std::string_view(".-_+:#=~@^")) {
    if (sequence.find(c) == std::string::npos) return c;
  }
  return '\0';
}

// The label without the characters that play no part: neither residue codes nor digits; one
// separator stays between two numbers.
std::string without_idle_characters(std::string_view label, const std::string& sequence,
                                    char separator) {
  std::string out;
  bool gap = false;
  for (char c : label) {
    const bool digit = is_digit(c);
    if (!digit && sequence.find(c) == std::string::npos) {
      gap = true;
      continue;
    }
    // With the separator '.' and no x in the sequence, "A12 x13" becomes "A12.13"; without it the
    // two numbers would run together as 1213.
    if (gap && digit && !out.empty() && is_digit(out.back())) out += separator;
    gap = false;
    out += c;
  }
  return out;
}

template <typename T>
T read_at(const fs::path& file, T (*reader)(InputChannel&)) {
  try {
    InputChannel in = open_input(file.string());
    InputCloser closer{in};
    return reader(in);
  } catch (const FatalError& error) {
    throw failure(error.line);
  }
}

}  // namespace

// Needs at least one result file, since messages name the first.
std::vector<StrongCell> strong_cells(const std::vector<fs::path>& results, std::int32_t nres,
                                     std::int32_t nspec, std::int32_t nvalue) {
  std::vector<std::string> paths;
  for (const fs::path& file : results) paths.push_back(file.string());
  const ResultRuns read = read_result_files(paths, nspec);
  if (read.nres != nres || read.layout.nvalue != nvalue)
    throw failure(paths.front() + ": expected " + std::to_string(nres) + " residues of " +
                  std::to_string(nvalue) + " values a data set");
  // counts[(r, s)][p]: runs that gave crosspeak p to residue r in data set s.
  std::vector<std::map<std::int32_t, std::int64_t>> counts(static_cast<std::size_t>(nres) *
                                                           static_cast<std::size_t>(nspec));
  for (std::size_t at = 0; at < read.peak.size(); ++at)
    ++counts[at % counts.size()][std::abs(read.peak[at])];
  std::vector<StrongCell> strong;
  const auto runs = static_cast<std::int64_t>(results.size());
  for (std::int32_t r = 1; r <= nres; ++r) {
    for (std::int32_t s = 1; s <= nspec; ++s) {
      // Crosspeak 0 takes part in the vote, so a cell left empty by most runs yields nothing, even
      // if the other runs agree.
      std::int32_t best = 0;
      std::int64_t most = -1;
      for (const auto& [p, n] : counts[static_cast<std::size_t>((r - 1) * nspec + (s - 1))]) {
        if (n > most) best = p, most = n;  // ascending p: a tie keeps the smaller number
      }
      // In whole numbers, to avoid rounding: 4 of 5 runs are enough (20 >= 20), but 6 runs need 5,
      // as 4 give only 20 against 24.
      if (best != 0 && 5 * most >= 4 * runs) strong.push_back({r, s, best});
    }
  }
  return strong;
}

// Works on a copy and assigns the label only at the end, so that a refusal leaves it as it was.
// With '.' as separator, residue 57 turns "A12" into "A12.57", padded with blanks to the full
// width.
bool pin_label(std::string& label, std::int32_t r, const std::string& sequence) {
  const char separator = separator_for(sequence);
  if (separator == '\0') return false;
  const std::string number = std::to_string(r);
  std::string head = label.substr(0, label_length(label));
  // Looks at head afresh on each call, because shortening it can change whether it ends in a digit
  // and so needs a separator.
  auto fits = [&] {
    const bool gap = !head.empty() && is_digit(head.back());
    return head.size() + (gap ? 1 : 0) + number.size() <= static_cast<std::size_t>(label_width);
  };
  if (!fits()) head = without_idle_characters(head, sequence, separator);
  if (!fits()) return false;
  if (!head.empty() && is_digit(head.back())) head += separator;
  head += number;
  // Only ever pads, since fits() has made sure that the text is not longer than the width.
  head.resize(static_cast<std::size_t>(label_width), ' ');
  label = head;
  return true;
}

std::string read_sequence_at(const fs::path& file) {
  return read_at<std::string>(file, read_sequence_file);
}

SpectrumRecord read_crosspeaks_at(const fs::path& file) {
  return read_at<SpectrumRecord>(file, read_crosspeak_file);
}

PinCount pin_strong_cells(const Model& original, const std::vector<StrongCell>& strong,
                          std::vector<SpectrumRecord>& next) {
  // Starts from the original records each time, so pins of an earlier round do not pile up and a
  // cell no longer strong loses its pin.
  next = original.spectrum;
  std::vector<std::vector<bool>> given(static_cast<std::size_t>(original.nspec),
                                       std::vector<bool>(static_cast<std::size_t>(original.nres)));
  // Noted from the original labels before any is changed, so that the pins made below do not count
  // as given.
  for (std::int32_t s = 1; s <= original.nspec; ++s) {
    for (const PreAssigned& pa : find_pre_assigned(original, s))
      given[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(pa.r - 1)] = true;
  }
  PinCount count;
  for (const StrongCell& cell : strong) {
    // Cells outside the model, missing crosspeaks and cells already given are passed over and
    // appear in neither count.
    if (cell.s < 1 || cell.s > original.nspec || cell.r < 1 || cell.r > original.nres) continue;
    SpectrumRecord& sp = next[static_cast<std::size_t>(cell.s - 1)];
    if (cell.p > sp.npeak ||
        given[static_cast<std::size_t>(cell.s - 1)][static_cast<std::size_t>(cell.r - 1)])
      continue;
    // Labels are changed in place, so two residues that share a crosspeak both end up in its
    // label, one after the other.
    if (pin_label(sp.peak_label[static_cast<std::size_t>(cell.p - 1)], cell.r, original.sequence)) {
      ++count.pinned;
    } else {
      ++count.no_room;
    }
  }
  return count;
}

}  // namespace xpassign
