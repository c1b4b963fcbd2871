// Crosspeak data sets and connection rows from spin systems, in one of two layouts, with the
// residue-type label of every record.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "prepare/spin_systems.h"

namespace xpassign::prepare {

enum class Layout {
  Whole,  // one data set: each record a whole spin system, rows link its own columns at -1/+1
  Split,  // data set 1 the residue's own carbons, data set 2 those of the residue before
};

struct Record {
  int system = -1;            // index into Grouping::systems
  std::vector<double> value;  // one per column; NaN when absent
  std::string label;
};

struct DataSet {
  std::string file;             // "set1.txt"
  std::vector<int> columns;     // the atom of each value column
  std::vector<Record> records;  // record k (1-based in the file) is records[k - 1]
  std::string description;
};

using Connection = ConnectionRow;  // written by formats/connection_table.h

struct Prepared {
  std::vector<DataSet> sets;
  std::vector<Connection> connections;
  int widened_labels = 0;  // no type fitted within z: the label took the types of a wider fit
  int pre_assigned = 0;    // records given their residue in advance
};

struct LabelRules {
  std::string sequence;         // one-letter codes, residue r at index r - 1
  double z = 3.0;               // how many standard deviations a shift may stray
  std::vector<int> residue_of;  // per spin system: residue (1-based) it is known to be, or 0
};

// The types of the residues a record can stand for: own carbons fitting the residue's type, the
// carbons of the residue before fitting its predecessor, no proline (it has no amide H). Empty
// when no residue qualifies.
// A carbon seen in one peak though several experiments show its atom may be left out (showing:
// per atom, how many experiments show it).
std::string label_for(const SpinSystem& s, const std::string& sequence, double z,
                      const std::array<int, kAtomCount>& showing);

// More records in one data set than a result file can number (999) is an error: no folder.
constexpr std::size_t kMaxRecordsPerSet = 999;
Prepared lay_out(const Grouping& g, Layout layout, const LabelRules& rules);

// The crosspeak file of a data set (written by formats/crosspeak_file.h).
std::string crosspeak_file_text(const DataSet& set, const Tolerances& tol);

}  // namespace xpassign::prepare
