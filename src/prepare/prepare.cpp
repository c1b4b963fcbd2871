/*
 * Runs the whole preparation, from the request to the written folder. A PrepareRun is filled step
 * by step: inputs are loaded and checked, tolerances and spin systems are worked out together, and
 * the result is laid out as data sets with a recipe. The order matters, because grouping needs
 * tolerances, labels need the sequence, and the text builders read the finished run. Warnings
 * gather in the run for the report, while a run without any spin system stops with an error before
 * the folder is written.
 */
#include "prepare/prepare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "formats/connection_table.h"
#include "io/text.h"
#include "peaklists/experiment.h"
#include "peaklists/peak_file.h"
#include "prepare/carbon_offsets.h"
#include "prepare/folder.h"
#include "prepare/list_checks.h"
#include "prepare/prepare_report.h"

#if __has_include("xpassign_version.h")
#include "xpassign_version.h"
#endif
#ifndef XPASSIGN_VERSION
// Printed in the report's heading when the build provides no version.
#define XPASSIGN_VERSION "unknown"
#endif

namespace xpassign::prepare {

using peaks::Experiment;
using peaks::PeakList;

namespace {

// Without a format or precision, to_chars gives the shortest text that reads back as the same
// double, so 8.25 becomes "8.25" and not "8.250000". Such a text has at most 24 characters, which
// fits the buffer.
std::string number_text(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// Prefers the text stored with the peak, so its digits appear unchanged, and formats the number
// only when that text is absent or empty. A negative axis (the list has no such nucleus) or a NaN
// position gives ".".
std::string position_text(const PeakList& list, int peak, int axis) {
  if (axis < 0) return ".";
  const peaks::Peak& p = list.peaks[peak];
  if (axis < static_cast<int>(p.position_text.size()) && !p.position_text[axis].empty())
    return p.position_text[axis];
  return axis < static_cast<int>(p.position.size()) && !std::isnan(p.position[axis])
             ? number_text(p.position[axis])
             : ".";
}

// Own warnings: peaks outside every range of their nucleus, lists whose carbons do not look
// like their experiment's.
void check_ranges(const Inputs& in, std::vector<peaks::InputWarning>& warnings) {
  for (const PeakList& list : in.lists) {
    if (!misfit_text(list).empty()) continue;  // one warning for the whole list instead
    const Axes axes = axes_of(list);
    const bool carbonyl =
        list.experiment == Experiment::Hnco || list.experiment == Experiment::Hncaco;
    int wrong_carbon = 0, carbons = 0;
    for (const peaks::Peak& p : list.peaks) {
      // An axis the list does not have reads as NaN.
      auto at = [&](int axis) { return axis >= 0 ? p.position[axis] : NAN; };
      const double h = at(axes.h), n = at(axes.n), c = at(axes.c);
      const bool c_ok = std::isnan(c) || (c >= 8 && c <= 80) || (c >= 165 && c <= 185);
      // The H and N tests are negated ranges so that NaN, which fails every comparison, counts as
      // outside. A missing carbon is accepted instead, since c_ok starts with isnan. A carbon at
      // 120 ppm falls between the two allowed ranges and is reported.
      if (!(h >= 4.5 && h <= 12.0) || !(n >= 95 && n <= 140) || !c_ok)
        warnings.push_back({list.file, p.line,
                            "peak " + p.id + " of '" + list.name +
                                "' lies outside the usual range of a nucleus (1H 4.5-12, 15N "
                                "95-140, 13C 8-80 or 165-185 ppm)"});
      if (!std::isnan(c)) {
        ++carbons;
        // 120 ppm separates carbonyl from aliphatic carbons: 55 ppm in an HNCO is wrong, and so is
        // 175 ppm in an HNCA.
        if (carbonyl != (c >= 120)) ++wrong_carbon;
      }
    }
    // Needs more than half of the carbons to be wrong: 6 of 10 warn, 5 of 10 do not. Peaks without
    // a carbon are not counted.
    if (carbons > 0 && wrong_carbon * 2 > carbons)
      warnings.push_back(
          {list.file, list.line,
           "list '" + list.name + "' is named " + peaks::display_name(list.experiment) +
               " but most of its carbons are " + (carbonyl ? "aliphatic" : "carbonyl") +
               ": is it the right experiment?"});
  }
}

// Tolerances and grouping depend on each other: the carbon tolerance is estimated from differences
// that only a grouping yields, so the lists are grouped first and grouped again when the estimate
// changes the value. The variable tol refers into run.tolerances, which is how the estimates reach
// the later calls. Whatever path is taken, the grouping left in the run must belong to the final
// tolerances and positions.
void choose_tolerances(PrepareRun& run) {
  run.tolerances.how = {"default", "default", "default"};
  Tolerances& tol = run.tolerances.tol;
  // A carbon tolerance from the command line has to be in place before the first grouping, which
  // already uses it.
  if (run.options.tol.c) tol.c = *run.options.tol.c;
  estimate_amide(run.inputs.lists, run.options.tol, run.tolerances);
  run.grouping = group_with_widening(run.inputs.lists, run.options.tol, run.tolerances);
  const double first_c = tol.c;
  estimate_carbon(run.grouping.carbon_differences, run.options.tol, run.tolerances);
  if (tol.c != first_c) run.grouping = group_spin_systems(run.inputs.lists, tol);
  // Lists whose carbons are referenced apart: moved onto the reference, then grouped again.
  const CarbonOffsets offsets = carbon_offsets(run.inputs.lists, run.grouping);
  // When no list is moved, the grouping above already matches the tolerances and nothing more is
  // needed.
  if (!apply_carbon_offsets(offsets, run.inputs.lists, run.warnings)) return;
  run.grouping = group_spin_systems(run.inputs.lists, tol);
  // The first estimate included the shifts between lists, so the tolerance is estimated again from
  // the differences left after the move.
  const double second_c = tol.c;
  estimate_carbon(run.grouping.carbon_differences, run.options.tol, run.tolerances);
  if (tol.c != second_c) run.grouping = group_spin_systems(run.inputs.lists, tol);
}

// The residue (1-based) each spin system's peaks are already assigned to, from the H dimension.
std::vector<int> kept_assignments(PrepareRun& run) {
  // Gathers the residues named by a system's peaks and accepts one only if they all agree, it is
  // not a proline and no earlier system has taken it. A system left at 0 gets no residue in
  // advance.
  const Inputs& in = run.inputs;
  std::map<std::pair<std::string, std::string>, int> index;
  for (std::size_t r = 0; r < in.residues.size(); ++r) {
    index[{in.residues[r].chain, in.residues[r].sequence_code}] = static_cast<int>(r) + 1;
    // The empty chain serves assignments that name no chain. Because emplace keeps an existing
    // entry, code "12" in chains A and B leads to the residue of whichever chain comes first.
    index.emplace(std::pair<std::string, std::string>{"", in.residues[r].sequence_code}, r + 1);
  }
  std::vector<int> residue_of(run.grouping.systems.size(), 0);
  // One element more than there are residues, as residue numbers start at 1.
  std::vector<bool> taken(in.residues.size() + 1, false);
  for (std::size_t k = 0; k < run.grouping.systems.size(); ++k) {
    const SpinSystem& s = run.grouping.systems[k];
    std::vector<PeakRef> refs;
    const PeakRef root = run.grouping.roots[s.root].ref;
    // Only a root that is an HSQC peak is added here; the other peaks come from the members.
    if (in.lists[root.list].experiment == Experiment::Hsqc) refs.push_back(root);
    for (const Member& m : s.members) refs.push_back(m.ref);
    int found = 0;
    bool conflict = false;
    for (PeakRef ref : refs) {
      const PeakList& list = in.lists[ref.list];
      const auto& a = list.peaks[ref.peak].assignment;
      const int h = axes_of(list).h;
      if (h < 0 || h >= static_cast<int>(a.size()) || !peaks::names_sequence_residue(a[h]))
        continue;
      const auto at = index.find({a[h].chain, a[h].sequence_code});
      // An assignment to a residue that is not in the sequence becomes -1 and counts as a
      // conflict, so it prevents the agreeing peaks from fixing a residue.
      const int r = at != index.end() ? at->second : -1;
      if (r < 0 || (found != 0 && found != r)) conflict = true;
      if (r > 0 && found == 0) found = r;
    }
    // No peak names a known residue, so the system is left without one.
    if (found == 0) continue;
    const PeakList& list = in.lists[root.list];
    const peaks::Peak& peak = list.peaks[root.peak];
    auto warn = [&](const std::string& why) {
      run.warnings.push_back(
          {list.file, peak.line,
           "spin system of peak " + peak.id + " of '" + list.name + "': " + why});
    };
    if (conflict) {
      warn("its peaks are assigned to different residues; the assignment is not kept");
    } else if (run.sequence[found - 1] == 'P') {
      // The sequence has one letter per residue in the order of in.residues, so found - 1 indexes
      // both.
      warn("assigned to a proline, which has no amide H; the assignment is not kept");
    } else if (taken[found]) {
      warn("residue " + std::to_string(found) +
           " is already given to another spin system; not kept");
    } else {
      // Systems are visited in order, so the first to claim a residue keeps it.
      residue_of[k] = found;
      taken[found] = true;
    }
  }
  return residue_of;
}

}  // namespace

PrepareRun prepare_run(const PrepareRequest& options) {
  PrepareRun run;
  run.options = options;
  run.inputs = load_inputs(options);
  // Starts from the readers' warnings, so these come before the ones added below.
  run.warnings = run.inputs.warnings;
  for (const peaks::Residue& r : run.inputs.residues) run.sequence += r.code;
  run.source_names = source_copy_names(run.inputs.files);
  // Ranges are checked before choose_tolerances, which may move carbon positions; the warnings
  // therefore speak of the values as loaded.
  check_ranges(run.inputs, run.warnings);
  check_lists(run.inputs.lists, run.warnings);
  choose_tolerances(run);
  check_copied(run.inputs.lists, run.tolerances, run.warnings);
  for (PeakRef d : run.grouping.duplicates) {
    const PeakList& list = run.inputs.lists[d.list];
    run.warnings.push_back(
        {list.file, list.peaks[d.peak].line,
         "peak " + list.peaks[d.peak].id + " of '" + list.name +
             "' lies on top of another peak of the list (a duplicate); left out"});
  }
  // Checked before the layout, so lay_out is never called with an empty grouping.
  if (run.grouping.systems.empty()) throw no_spin_system(run.inputs.lists);
  LabelRules rules{run.sequence, options.label_z, {}};
  // Needs the final grouping, since the residues are stored by spin system index. Without the
  // option the list remains empty.
  if (options.keep_assignments) rules.residue_of = kept_assignments(run);
  run.prepared = lay_out(run.grouping, options.layout, rules);
  run.recipe = recipe_for(static_cast<int>(run.sequence.size()), run.prepared);
  return run;
}

// Breaks the sequence into lines of 60 letters: 130 residues give lines of 60, 60 and 10. An empty
// sequence gives an empty text.
std::string sequence_file_text(const std::string& sequence) {
  std::string text;
  for (std::size_t i = 0; i < sequence.size(); i += 60) text += sequence.substr(i, 60) + "\n";
  return text;
}

// Writes three tables into one text, separated by blank lines and each with its own header: the
// peaks behind each record, the residues, and the data sets. Sets, records and residues are
// numbered from 1.
std::string mapping_text(const PrepareRun& run) {
  const Inputs& in = run.inputs;
  std::string text =
      "set\trecord\texperiment\tpeak_id\tatoms\tH\tN\tC\theight\tsource\tlist\trow\n";
  auto row = [&](int set, int record, PeakRef ref, const std::string& atoms) {
    const PeakList& list = in.lists[ref.list];
    const peaks::Peak& p = list.peaks[ref.peak];
    const Axes axes = axes_of(list);
    // The list's file must be among in.files, because its index there also selects the name of its
    // copy in source_names.
    const auto file = std::find(in.files.begin(), in.files.end(), list.file) - in.files.begin();
    text += std::to_string(set) + "\t" + std::to_string(record) + "\t" +
            peaks::option_name(list.experiment) + "\t" + p.id + "\t" + atoms + "\t" +
            position_text(list, ref.peak, axes.h) + "\t" + position_text(list, ref.peak, axes.n) +
            "\t" + position_text(list, ref.peak, axes.c) + "\t" +
            (std::isnan(p.height) ? std::string(".") : number_text(p.height)) + "\t" +
            run.source_names[file] + "\t" + (in.framed[ref.list] ? list.name : std::string(".")) +
            "\t" + std::to_string(p.row) + "\n";
  };
  for (std::size_t s = 0; s < run.prepared.sets.size(); ++s) {
    const DataSet& set = run.prepared.sets[s];
    for (std::size_t k = 0; k < set.records.size(); ++k) {
      const SpinSystem& system = run.grouping.systems[set.records[k].system];
      const PeakRef root = run.grouping.roots[system.root].ref;
      if (in.lists[root.list].experiment == Experiment::Hsqc)
        row(static_cast<int>(s) + 1, static_cast<int>(k) + 1, root, "H,N");
      // A system may have carbons that this set has no column for; their peaks are left out of its
      // rows. The same peak can appear under several sets.
      for (const Member& m : system.members)
        if (std::find(set.columns.begin(), set.columns.end(), m.carbon) != set.columns.end())
          row(static_cast<int>(s) + 1, static_cast<int>(k) + 1, m.ref,
              std::string("H,N,") + atom_name(m.carbon));
    }
  }
  text += "\nresidue\tchain\tsequence_code\tresidue_name\tcode\n";
  for (std::size_t r = 0; r < in.residues.size(); ++r) {
    const peaks::Residue& res = in.residues[r];
    // A residue without a chain is written as chain A.
    text += std::to_string(r + 1) + "\t" + (res.chain.empty() ? "A" : res.chain) + "\t" +
            res.sequence_code + "\t" + res.name + "\t" + std::string(1, res.code) + "\n";
  }
  text += "\nset\tfile\texperiments\tdescription\n";
  for (std::size_t s = 0; s < run.prepared.sets.size(); ++s) {
    const DataSet& set = run.prepared.sets[s];
    std::vector<std::string> names;
    // Collects the experiments behind the set from all spin systems, naming each once, and taking
    // only members whose carbon is a column of the set.
    for (const SpinSystem& system : run.grouping.systems) {
      const PeakRef root = run.grouping.roots[system.root].ref;
      if (in.lists[root.list].experiment == Experiment::Hsqc &&
          std::find(names.begin(), names.end(), "hsqc") == names.end())
        names.push_back("hsqc");
      for (const Member& m : system.members)
        if (std::find(set.columns.begin(), set.columns.end(), m.carbon) != set.columns.end()) {
          const std::string name = peaks::option_name(in.lists[m.ref.list].experiment);
          if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    // Sorting makes the text independent of the order of the systems, for example
    // "hnca,hncacb,hsqc".
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
    text += std::to_string(s + 1) + "\t" + set.file + "\t" + (joined.empty() ? "." : joined) +
            "\t" + set.description + "\n";
  }
  return text;
}

// Builds all texts in memory, so nothing is written if one of them throws.
std::vector<std::pair<std::string, std::string>> folder_files(const PrepareRun& run) {
  std::vector<std::pair<std::string, std::string>> files;
  files.push_back({"sequence.txt", sequence_file_text(run.sequence)});
  for (const DataSet& set : run.prepared.sets)
    files.push_back({set.file, crosspeak_file_text(set, run.tolerances.tol)});
  files.push_back({"connect.txt", connection_table_text(run.prepared.connections)});
  files.push_back({"answers.txt", answers_text(run.recipe, run.prepared)});
  files.push_back({"mapping.tsv", mapping_text(run)});
  files.push_back({"report.txt", report_text(run, XPASSIGN_VERSION)});
  return files;
}

std::string run_prepare(const PrepareRequest& request) {
  // Done first, so an unusable output folder is reported before the work of reading and grouping.
  check_output_folder(request.out);
  const PrepareRun run = prepare_run(request);
  FolderContent content{folder_files(run), {}};
  for (std::size_t f = 0; f < run.inputs.files.size(); ++f)
    content.copies.push_back({run.source_names[f], run.inputs.files[f]});
  // Returns a value only when an earlier folder was kept; the summary then tells the user where it
  // is.
  const auto kept = write_folder(request.out, content);
  std::string summary = screen_summary(run);
  if (kept)
    summary +=
        "kept: " + *kept + " (the earlier folder; files appeared in it while it was replaced)\n";
  return summary;
}

}  // namespace xpassign::prepare
