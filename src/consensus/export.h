// The consensus assignment written back into the formats of the lab's tools: an assigned shift
// list with the input's peak lists in NEF, the shift list in NMR-STAR 3.1, Sparky peak lists with
// their Assignment column filled, and a plain table.
#pragma once

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "consensus/consensus.h"
#include "consensus/mapping.h"

namespace xpassign {

// The shift of one atom from the original positions of the peaks assigned to it.
struct AtomShift {
  int residue = 0;  // 0-based
  std::string atom;
  std::vector<std::string> values;  // each peak's position, exactly as written
  std::vector<std::string> peaks;   // "experiment:peak_id"
  double confidence = 1;            // the lowest fraction of runs among its records
  int conflicts = 0;                // the most runs that marked one of its records conflicting
};

// What a dimension of an original peak is assigned to; residue -1 when nothing.
struct DimensionAtom {
  int residue = -1;
  std::string atom;
};

// A peak of a source list: source file, list name ("." for Sparky and tables), 1-based row.
using PeakKey = std::tuple<std::string, std::string, int>;

struct ExportPlan {
  std::vector<AtomShift> shifts;                               // by residue, then atom
  std::map<PeakKey, std::array<DimensionAtom, 3>> peak_atoms;  // by nucleus: H, N, C
};

// The assignments of the strong cells (every cell with a crosspeak when `all`): each atom a
// record's peaks gave, at the residue the record is assigned to plus the atom's offset. A peak's
// H and N dimensions that name no atom belong to its record's residue.
ExportPlan plan_export(const Mapping& mapping, const Consensus& consensus, bool all,
                       double min_freq);

// The mean of the texts as a decimal with one digit more than the most precise of them (trailing
// zeros dropped down to that precision); one text stands as it is. The spread is their standard
// deviation, "." for one value.
std::string mean_text(const std::vector<std::string>& values);
std::string spread_text(const std::vector<std::string>& values);

// Reads the source peak lists of the prepared folder, checks that the mapping's peaks are in them
// as the mapping says, and writes OUT (assigned.nef, assigned.str, assignments.tsv,
// sparky/EXPERIMENT.list) through a temporary folder renamed at the end. Any fault is a
// error, and nothing of OUT is left.
void write_export(const std::string& out, const std::string& prepared, const Mapping& mapping,
                  const Consensus& consensus, bool all, double min_freq);

}  // namespace xpassign
