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
  std::vector<int> shared_with;     // with --all, when the consensus gives one of its records to
                                    // several residues: those residues (0-based), in order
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

// What an export holds, for the lines that tell the user how far it got.
struct ExportSummary {
  bool all = false;  // every consensus assignment, not the strong ones alone
  int residues = 0;  // of the sequence
  int placed = 0;    // residues the consensus gives a crosspeak in some data set
  int strong = 0;    // residues whose every data set holds a strong crosspeak
  int exported = 0;  // residues with a shift in the export
  int shifts = 0;    // rows of the shift lists
  int peaks = 0;     // peaks of the source lists
  int peaks_assigned = 0;
};

ExportSummary summarize_export(const Consensus& consensus, const ExportPlan& plan, bool all,
                               double min_freq);

// The lines for the user: what was exported and, when few residues are strong or nothing was,
// what to try (`--all`, longer runs, the report). Empty loops are named as such.
std::string export_notice(const ExportSummary& summary, const std::string& out);

// Reads the source peak lists of the prepared folder, checks that the mapping's peaks are in them
// as the mapping says, and writes OUT (assigned.nef, assigned.str, assignments.tsv,
// sparky/EXPERIMENT.list) through a temporary folder renamed at the end. Any fault is a
// error, and nothing of OUT is left.
ExportSummary write_export(const std::string& out, const std::string& prepared,
                           const Mapping& mapping, const Consensus& consensus, bool all,
                           double min_freq);

}  // namespace xpassign
