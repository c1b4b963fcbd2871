// The Sparky, peak-table and sequence readers on any bytes: an error on the file, or peaks
// and residues that fit what was read.
// fuzz-uses: src/peaklists
#include <cmath>

#include "harness.h"
#include "peaklists/experiment.h"
#include "peaklists/protein_sequence_reader.h"
#include "peaklists/residue_names.h"
#include "peaklists/sparky_reader.h"
#include "peaklists/table_reader.h"

using namespace xpassign;
using namespace xpassign::peaks;

namespace {

void check_error(const FatalError& e, std::size_t size) {
  if (std::string_view(e.what()).empty()) fuzz::violated("an empty error message");
  if (e.file != "f" || e.line_number < 0 || static_cast<std::size_t>(e.line_number) > size + 1) {
    fuzz::violated("an error outside the file: line " + std::to_string(e.line_number));
  }
}

void check_list(const PeakList& list, Experiment experiment) {
  // A count of 0 puts no demand on the list's dimensions; the peaks must still agree with the list
  // itself.
  int want = dimension_count(experiment);
  if (want != 0 && list.nucleus.size() != static_cast<std::size_t>(want)) {
    fuzz::violated("a list whose dimensions do not fit its experiment");
  }
  int row = 0;
  for (const Peak& p : list.peaks) {
    if (p.position.size() != list.nucleus.size() || p.position_text.size() != list.nucleus.size() ||
        p.assignment.size() != list.nucleus.size()) {
      fuzz::violated("a peak whose values do not fit its dimensions");
    }
    for (double v : p.position) {
      if (!std::isfinite(v)) fuzz::violated("a peak with a position that is no number");
    }
    // Rows must rise strictly from 1, so a repeated row number is a finding as well.
    if (p.row <= row) fuzz::violated("peak rows out of order");
    row = p.row;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("sparky");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte picks the experiment (7 of them, or none).
  const Experiment experiment =
      size == 0 ? Experiment::Unknown : static_cast<Experiment>(data[0] % 8);
  // The readers get the bytes after the picker: a first byte of 10 gives experiment 2. Each reader
  // has its own try, so that an error in one does not keep the others from the same bytes.
  if (size > 0) bytes.remove_prefix(1);
  try {
    check_list(read_sparky(bytes, "f", experiment), experiment);
  } catch (const FatalError& e) {
    check_error(e, size);
  }
  try {
    check_list(read_table(bytes, "f", experiment), experiment);
  } catch (const FatalError& e) {
    check_error(e, size);
  }
  try {
    SequenceRead read = read_sequence(bytes, "f");
    for (const Residue& r : read.residues) {
      // The empty name is tested by itself, because a code without a name would match a residue
      // whose name is empty too.
      if (name_of_code(r.code).empty() || r.name != name_of_code(r.code)) {
        fuzz::violated("a residue that is no amino acid");
      }
    }
  } catch (const FatalError& e) {
    check_error(e, size);
  }
  // Both results are dropped; the calls only have to return, and no exception is caught here.
  experiment_from_text(bytes);
  is_sparky_list(bytes);
  return 0;
}
