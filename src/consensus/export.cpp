/*
 * Turns consensus cells into atom shifts and peak assignments, and writes them out in several
 * formats. plan_export goes from each accepted cell to its record, from there to the mapping's
 * peaks, and from their atoms to residues. The text builders then work from that one plan, so the
 * formats agree with each other. Positions stay as written text until a mean or spread is needed,
 * so that the output can follow the input's precision. The summary is counted from the same plan
 * and worded for the user by export_notice.
 */
#include "consensus/export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "consensus/export_files.h"
#include "io/fatal.h"

namespace xpassign {

namespace {

// Counts the digits straight after the point: "8.250" gives 3, "120" gives 0.
int decimals_of(const std::string& text) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return 0;
  std::size_t end = point + 1;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return static_cast<int>(end - point - 1);
}

// Prints with `decimals` places, then drops trailing zeros while more than `keep` places remain:
// 8.25 with 3 and 2 goes from "8.250" to "8.25". With `keep` 0 a bare point is removed too, and a
// negative value rounded away becomes "0", not "-0".
std::string fixed(double value, int decimals, int keep) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string out = buffer;
  const std::size_t point = out.find('.');
  if (point != std::string::npos) {
    while (static_cast<int>(out.size() - point - 1) > keep && out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out == "-0" ? "0" : out;
}

// Backbone order for the shift list; other atoms share rank 5 and are then sorted by name.
int atom_rank(const std::string& atom) {
  static const char* const order[] = {"H", "N", "CA", "CB", "C"};
  for (int r = 0; r < 5; ++r) {
    if (atom == order[r]) return r;
  }
  return 5;
}

// Goes by the first letter: H is 0, N is 1 and everything else falls into the carbon place,
// matching the H, N, C order of the plan's dimensions.
int nucleus_index(const std::string& atom) {
  return atom[0] == 'H' ? 0 : atom[0] == 'N' ? 1 : 2;
}

}  // namespace

std::string mean_text(const std::vector<std::string>& values) {
  if (values.size() == 1) return values[0];
  double sum = 0;
  int most = 0;
  for (const std::string& v : values) {
    sum += std::strtod(v.c_str(), nullptr);
    most = std::max(most, decimals_of(v));
  }
  // One extra digit holds the half step a mean of two can need: "8.25" and "8.26" give "8.255",
  // while "8.25" and "8.27" give "8.260", cut to "8.26".
  return fixed(sum / static_cast<double>(values.size()), most + 1, most);
}

std::string spread_text(const std::vector<std::string>& values) {
  if (values.size() < 2) return ".";
  double sum = 0;
  int most = 0;
  for (const std::string& v : values) {
    sum += std::strtod(v.c_str(), nullptr);
    most = std::max(most, decimals_of(v));
  }
  const double mean = sum / static_cast<double>(values.size());
  double squares = 0;
  for (const std::string& v : values) {
    const double d = std::strtod(v.c_str(), nullptr) - mean;
    squares += d * d;
  }
  // Divides by the number of values, not by one less: "8.25" and "8.27" lie 0.01 either side of
  // their mean, which gives "0.01".
  return fixed(std::sqrt(squares / static_cast<double>(values.size())), most + 1, most);
}

ExportPlan plan_export(const Mapping& mapping, const Consensus& consensus, bool all,
                       double min_freq) {
  // The mapping's peaks of each record.
  std::map<std::pair<int, int>, std::vector<const MappedPeak*>> of_record;
  // Keyed by set and record, both numbered as in the consensus cells. The pointers lead into
  // `mapping.peaks`, which must not change while the plan is built.
  for (const MappedPeak& peak : mapping.peaks) of_record[{peak.set, peak.record}].push_back(&peak);

  // Cells by falling count, so that a peak whose record two residues share is assigned, in its
  // dimensions, to the residue most runs gave it.
  struct Taken {
    // The residue is 0-based but the set 1-based, as the mapping's keys need.
    int residue, set;
    const ConsensusCell* cell;
  };
  std::vector<Taken> taken;
  for (int i = 0; i < consensus.nres; ++i) {
    for (int k = 0; k < consensus.nspec; ++k) {
      const ConsensusCell& cell = consensus.cell[static_cast<std::size_t>(i * consensus.nspec + k)];
      // Empty cells are left out even with `all`, since record 0 has no peaks to export.
      if (cell.peak != 0 && (all || is_strong(consensus, i, k, min_freq))) {
        taken.push_back({i, k + 1, &cell});
      }
    }
  }
  // Stable, so cells with equal counts keep residue order and the lower residue wins a shared
  // peak. The result does not vary between runs of the program.
  std::stable_sort(taken.begin(), taken.end(),
                   [](const Taken& a, const Taken& b) { return a.cell->count > b.cell->count; });

  // The residues each taken record is given to: more than one when the consensus shares it.
  std::map<std::pair<int, int>, std::vector<int>> holders;
  for (const Taken& t : taken) holders[{t.set, t.cell->peak}].push_back(t.residue);

  ExportPlan plan;
  std::map<std::pair<int, std::string>, AtomShift> shifts;
  const int nres = consensus.nres;
  for (const Taken& t : taken) {
    // With the records' values, a residue the data do not decide is not trusted more than that.
    const double runs = static_cast<double>(t.cell->count) / consensus.nrun;
    // The lower of the two holds: 9 of 10 runs with a confidence of 0.6 gives 0.6.
    const double freq =
        consensus.evidence.empty() ? runs : std::min(runs, confidence(consensus, t.residue));
    const auto found = of_record.find({t.set, t.cell->peak});
    if (found == of_record.end()) continue;
    for (const MappedPeak* peak : found->second) {
      std::array<DimensionAtom, 3> dims;
      for (const MappedAtom& atom : peak->atoms) {
        // An atom may belong to a neighbour: offset -1 at residue 5 means residue 4. At the ends
        // of the sequence that neighbour may not exist, and the atom is dropped.
        const int residue = t.residue + atom.offset;
        if (residue < 0 || residue >= nres) continue;
        // Created on first use with confidence 1 and no conflicts, the starting points for the
        // minimum and maximum below. Cells of several residues and sets can add to the same atom.
        AtomShift& shift = shifts[{residue, atom.name}];
        shift.residue = residue;
        shift.atom = atom.name;
        shift.values.push_back(position_of(*peak, atom));
        shift.peaks.push_back(peak->experiment + ":" + peak->peak_id);
        shift.confidence = std::min(shift.confidence, freq);
        shift.conflicts = std::max(shift.conflicts, t.cell->conflicts);
        // The list includes the residue itself, so a single entry means the record is not shared.
        // When it is, each holder is noted once however many peaks the record has.
        const std::vector<int>& holding = holders[{t.set, t.cell->peak}];
        for (int other : holding)
          if (holding.size() > 1 && std::find(shift.shared_with.begin(), shift.shared_with.end(),
                                              other) == shift.shared_with.end())
            shift.shared_with.push_back(other);
        std::sort(shift.shared_with.begin(), shift.shared_with.end());
        DimensionAtom& dim = dims[static_cast<std::size_t>(nucleus_index(atom.name))];
        // The first atom of a nucleus names the dimension. Further atoms still add their shift
        // above.
        if (dim.residue < 0) dim = {residue, atom.name};
      }
      // A "." means the peak has no position in that dimension, so nothing is assigned there.
      if (dims[0].residue < 0 && peak->h != ".") dims[0] = {t.residue, "H"};
      if (dims[1].residue < 0 && peak->n != ".") dims[1] = {t.residue, "N"};
      // emplace keeps an entry that is already there. Together with the falling counts this leaves
      // a shared peak with the residue most runs gave it, though its shifts go to each holder.
      plan.peak_atoms.emplace(PeakKey{peak->source, peak->list, peak->row}, dims);
    }
  }
  // The map yields atoms alphabetically (C, CA, CB, H, N), so the sort below is needed for the
  // order H, N, CA, CB, C.
  for (auto& [key, shift] : shifts) plan.shifts.push_back(std::move(shift));
  std::stable_sort(plan.shifts.begin(), plan.shifts.end(),
                   [](const AtomShift& a, const AtomShift& b) {
                     if (a.residue != b.residue) return a.residue < b.residue;
                     if (atom_rank(a.atom) != atom_rank(b.atom))
                       return atom_rank(a.atom) < atom_rank(b.atom);
                     return a.atom < b.atom;
                   });
  return plan;
}

ExportSummary summarize_export(const Consensus& consensus, const ExportPlan& plan, bool all,
                               double min_freq) {
  ExportSummary s;
  s.all = all;
  s.residues = consensus.nres;
  for (int i = 0; i < consensus.nres; ++i) {
    // With no data sets `strong` starts false; otherwise an empty residue would count as strong.
    // One filled set makes a residue placed, while strong needs them all.
    bool placed = false, strong = consensus.nspec > 0;
    for (int k = 0; k < consensus.nspec; ++k) {
      const ConsensusCell& cell = consensus.cell[static_cast<std::size_t>(i * consensus.nspec + k)];
      placed = placed || cell.peak != 0;
      strong = strong && is_strong(consensus, i, k, min_freq);
    }
    s.placed += placed ? 1 : 0;
    s.strong += strong ? 1 : 0;
  }
  // Counted from the shifts and not from the cells, because atom offsets can give a shift to a
  // residue whose own cell was not accepted.
  std::set<int> with_shift;
  for (const AtomShift& shift : plan.shifts) with_shift.insert(shift.residue);
  s.exported = static_cast<int>(with_shift.size());
  s.shifts = static_cast<int>(plan.shifts.size());
  s.peaks_assigned = static_cast<int>(plan.peak_atoms.size());
  return s;
}

// `summary.peaks` must be filled in beforehand, which summarize_export does not do. The hint about
// few strong residues appears below four fifths of the placed ones: 7 of 10 gives 35 < 40 and
// shows it, 8 of 10 gives 40 < 40 and does not.
std::string export_notice(const ExportSummary& s, const std::string& out) {
  std::string text = "export: " + std::to_string(s.strong) + " of " + std::to_string(s.residues) +
                     " residues strong (" + std::to_string(s.placed) +
                     " given a spin system by the consensus); " + std::to_string(s.shifts) +
                     " shifts of " + std::to_string(s.exported) + " residues and " +
                     std::to_string(s.peaks_assigned) + " of " + std::to_string(s.peaks) +
                     " peaks assigned in " + out + "\n";
  if (s.shifts == 0)
    text += "export: the shift lists of " + out +
            " have no rows (their loops are empty): no residue is " +
            (s.all ? "assigned" : "strong") + "\n";
  // Few strong residues: most of those the consensus places are not agreed on by the runs.
  if (!s.all && s.strong * 5 < s.placed * 4)
    text +=
        "export: few residues are strong; --all exports every consensus assignment, longer "
        "runs (more attempts per step) or more runs may agree on more, and the report shows "
        "which links are weak\n";
  return text;
}

ExportSummary write_export(const std::string& out, const std::string& prepared,
                           const Mapping& mapping, const Consensus& consensus, bool all,
                           double min_freq) {
  const ExportPlan plan = plan_export(mapping, consensus, all, min_freq);
  const std::vector<SourceList> sources = load_sources(prepared, mapping);
  ExportTexts texts;
  // Each text is complete in memory before write_folder is called, so a fault in reading the
  // sources or building a text comes before anything is written.
  texts.nef = nef_text(mapping, plan, sources);
  texts.star = nmrstar_text(mapping, plan);
  texts.tsv = assignments_text(mapping, plan);
  texts.sparky = sparky_texts(mapping, plan, sources);
  write_folder(out, texts);
  ExportSummary summary = summarize_export(consensus, plan, all, min_freq);
  // All peaks of the source lists count, assigned or not, as the total that `peaks_assigned` is
  // set against.
  for (const SourceList& source : sources)
    summary.peaks += static_cast<int>(source.list.peaks.size());
  return summary;
}

}  // namespace xpassign
