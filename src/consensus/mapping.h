// The mapping of a prepared folder: which original peaks went into each crosspeak record, the
// residues with their own chain and sequence codes, and the data sets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/result_files.h"

namespace xpassign {

// An atom a peak gave, named relative to the residue its record is assigned to: offset -1 for the
// preceding residue ("CA-1").
struct MappedAtom {
  std::string name;  // "H", "N", "CA", "CB", "C", ...
  int offset = 0;
};

struct MappedPeak {
  int set = 0;
  int record = 0;  // crosspeak number in the set's file
  std::string experiment;
  std::string peak_id;
  std::vector<MappedAtom> atoms;
  std::string h, n, c;  // positions exactly as written in the source; "." when absent
  std::string height;   // or "."
  std::string source;   // the copied peak-list file, inside the prepared folder
  std::string list;     // frame name, "." for Sparky and tables
  int row = 0;          // 1-based row of the peak in its list
  int line = 0;         // of mapping.tsv
};

struct MappedResidue {
  std::string chain, sequence_code, residue_name;
  char code = 'X';
};

struct MappedSet {
  std::string file, experiments, description;
};

struct Mapping {
  std::string file;
  std::vector<MappedPeak> peaks;        // in the file's order
  std::vector<MappedResidue> residues;  // residue i + 1 at i
  std::vector<MappedSet> sets;          // set k + 1 at k
};

// The three tables of a mapping file; a fault is an error naming the file and line.
Mapping read_mapping(std::string_view text, const std::string& file);

// DIR/mapping.tsv.
Mapping load_mapping(const std::string& dir);

// Stops with an error unless the result runs come from the prepared folder's input: the
// same residues, one data set per set of the mapping, and no crosspeak beyond the records of
// its set (npeak[k] records in set k + 1, from the set's crosspeak file).
void check_fit(const Mapping& mapping, const std::vector<int>& npeak, const ResultRuns& runs,
               const std::vector<std::string>& run_names);

// The records of each set's crosspeak file DIR/setK.txt: their number (its first number), and
// their values when the file holds one record a line (as the prepared folder writes them).
struct SetRecords {
  std::string file;
  int npeak = 0;
  std::vector<std::vector<double>> values;     // empty when the records are not one a line
  std::vector<std::vector<double>> tolerance;  // as values
  std::vector<std::string> label;              // the residue types a record may sit on
};
std::vector<SetRecords> read_records(const std::string& dir, std::size_t nset);
std::vector<int> record_counts(const std::vector<SetRecords>& sets);

// Stops with an error unless the values the first result file shows for its crosspeaks
// are those of the records (rounded to one decimal), where the records' values are known.
void check_values(const std::vector<SetRecords>& sets, const std::string& result,
                  const ResultLayout& layout);

// A caption for each data set: its experiments (or its file) and its description.
std::vector<std::string> set_labels(const Mapping& mapping);

// The text of a position of `peak` for an atom: the value of the dimension of its nucleus (the
// atom name's first letter), or "." when the peak has none.
const std::string& position_of(const MappedPeak& peak, const MappedAtom& atom);

}  // namespace xpassign
