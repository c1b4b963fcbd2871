/*
 * Collects the residue codes of an open file into one string, line by line, so that a code's
 * position follows file order.
 */
#include "input/sequence_reader.h"

#include "io/fatal.h"
#include "model/model.h"

namespace xpassign {

void append_sequence_codes(std::string_view line, std::string& sequence) {
  for (char c : line) {
    if (c == '/') return;
    if (c == ' ' || c == '\t' || c == ',') continue;
    sequence.push_back(c);
  }
}

std::string read_sequence_file(InputChannel& file) {
  std::string sequence;
  std::string line;
  while (next_line(file, line)) {
    append_sequence_codes(line, sequence);
    // Tested after each line, so the string exceeds the limit by at most one line's codes.
    if (sequence.size() > static_cast<std::size_t>(max_residues)) {
      fail_reading(file, "more than 500 residue codes");
    }
  }
  return sequence;
}

}  // namespace xpassign
