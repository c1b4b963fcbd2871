// What the peak-list readers return: a sequence and peak lists in one form, whatever the file
// format (NEF, NMR-STAR, Sparky, CSV/TSV, sequence files). Readers throw input_error() naming
// file and line.
#pragma once

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io/fatal.h"
#include "io/text.h"

namespace xpassign::peaks {

// A malformed input is input_error(file, line, message) of io/fatal.h: the companion programs
// print "<program>: <file> line <line>: <message>" and exit 2.

// Something a reader accepted but the user should hear of (a lower-case sequence, a skipped peak).
struct InputWarning {
  std::string file;
  int line = 0;  // 0 when it concerns the whole file
  std::string message;
};

enum class Nucleus { H, N, C, Other };

// More dimensions than any NMR spectrum has; a list claiming more is refused, so that peaks times
// dimensions stays within the size of the file.
constexpr std::size_t kMaxDimensions = 16;

// The experiments a spin system is built from; Unknown for a type the readers cannot place.
enum class Experiment { Hsqc, Hnco, Hncaco, Hnca, Hncoca, Hncacb, Cbcaconh, Unknown };

// One residue of the molecular system, in sequence order (residues are numbered 1..n in this
// order).
struct Residue {
  std::string chain;  // chain code ("A"); empty when the source has none
  std::string
      sequence_code;  // the file's own code ("12", "12A"); "1".."n" when the source has none
  std::string name;   // three-letter name, upper case ("GLY")
  char code = 'X';    // one-letter code, upper case
};

// An assignment already in the file for one dimension of a peak (all empty when unassigned).
struct DimensionAssignment {
  std::string chain, sequence_code, residue_name, atom_name;
};

struct Peak {
  std::string id;  // NEF peak_id, NMR-STAR peak ID, or the row number of a Sparky/CSV list
  int row = 0;     // 1-based row in the list
  int line = 0;    // line of the file where the peak starts
  std::vector<double> position;            // one per dimension, ppm; NaN when missing
  std::vector<std::string> position_text;  // the same values exactly as written (full precision)
  double height = NAN;
  double volume = NAN;
  std::vector<DimensionAssignment> assignment;  // one per dimension
};

struct PeakList {
  std::string file;             // the file it was read from, as named on the command line
  std::string name;             // NEF/NMR-STAR frame name; the file name for Sparky/CSV
  std::string experiment_text;  // the experiment as the file (or command line) names it
  Experiment experiment = Experiment::Unknown;
  std::vector<Nucleus> nucleus;  // one per dimension
  std::vector<Peak> peaks;
  int line = 0;  // where the list starts in its file
  // Heights per unit of volume, for the peaks of a list that have a volume alone (a peak the
  // program could not fit), so that one list's intensities share one scale; 1 unless set.
  double volume_scale = 1.0;
  // Per dimension: the spectral width (ppm) of a dimension whose positions the file gives inside
  // the spectral window, aliased (a peak beyond one edge shows beyond the other: its true
  // position is the listed one plus a whole number of widths); 0 for absolute positions.
  std::vector<double> aliased_width;
  std::vector<InputWarning> warnings;  // peaks skipped, columns that do not look like their nucleus
};

}  // namespace xpassign::peaks
