/*
 * Turns a finished PrepareRun into text: a full report for the folder and a shorter summary for
 * the screen. Both count the peaks of each list from the grouping and share the lines on
 * tolerances and run time, so the two cannot disagree on them. The report is put together from
 * sections, each returning its own text with its own line breaks, and ends with listings of the
 * single peaks and roots. Nothing here changes the run, which must already hold its grouping,
 * layout and recipe.
 */
#include "prepare/prepare_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "peaklists/experiment.h"
#include "prepare/prepare.h"

namespace xpassign::prepare {

using peaks::PeakList;

namespace {

// Passes all three numbers whatever the format uses; printf ignores surplus arguments. The format
// may therefore hold up to three conversions, all for doubles, so integers are joined with
// to_string instead. Text beyond 255 characters is cut off.
std::string format(const char* fmt, double a, double b = 0, double c = 0) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, a, b, c);
  return text;
}

// What became of the peaks of one list, in the order the report prints it.
struct ListCounts {
  int read = 0, joined = 0, unjoined = 0, surplus = 0, duplicate = 0;
};

// Derives the counts from the grouping, with the result parallel to run.inputs.lists. Each PeakRef
// carries the index of its list, so a single pass over each group of peaks is enough.
std::vector<ListCounts> list_counts(const PrepareRun& run) {
  std::vector<ListCounts> counts(run.inputs.lists.size());
  for (std::size_t l = 0; l < counts.size(); ++l)
    counts[l].read = static_cast<int>(run.inputs.lists[l].peaks.size());
  const Grouping& g = run.grouping;
  for (const SpinSystem& s : g.systems) {
    const PeakRef root = g.roots[s.root].ref;
    // The root counts as a joined peak only when it comes from an HSQC. Peaks of the other
    // experiments are counted through the members, and an HSQC root that carries no spin system is
    // not counted as joined.
    if (run.inputs.lists[root.list].experiment == peaks::Experiment::Hsqc)
      counts[root.list].joined++;
    for (const Member& m : s.members) counts[m.ref.list].joined++;
  }
  for (PeakRef p : g.unjoined) counts[p.list].unjoined++;
  for (PeakRef p : g.surplus) counts[p.list].surplus++;
  for (PeakRef p : g.duplicates) counts[p.list].duplicate++;
  return counts;
}

// Names a peak so that the user can find it: experiment, id, file and line, then its positions in
// the column order of the list. The stored text of a position is used where there is one,
// otherwise the number with three decimals.
std::string peak_text(const PrepareRun& run, PeakRef ref) {
  const PeakList& list = run.inputs.lists[ref.list];
  const peaks::Peak& p = list.peaks[ref.peak];
  std::string text = std::string(peaks::option_name(list.experiment)) + " peak " + p.id + " (" +
                     list.file + " line " + std::to_string(p.line) + ") at";
  for (std::size_t d = 0; d < p.position.size(); ++d)
    text += " " + (d < p.position_text.size() ? p.position_text[d] : format("%.3f", p.position[d]));
  return text;
}

// Gives the root's own H and N first, then the peak it refers to, whose positions are printed
// separately.
std::string root_text(const PrepareRun& run, int root) {
  const Root& r = run.grouping.roots[root];
  return format("H %.3f N %.2f", r.h, r.n) + " (" + peak_text(run, r.ref) + ")";
}

std::string tolerance_lines(const PrepareRun& run) {
  const Tolerances& t = run.tolerances.tol;
  // The order H, N, C must match that of run.tolerances.how, which is read with the same index.
  const char* names[3] = {"H", "N", "C"};
  const double values[3] = {t.h, t.n, t.c};
  std::string text;
  for (int i = 0; i < 3; ++i)
    text += "  " + std::string(names[i]) + format(" %.4f ppm: ", values[i]) +
            run.tolerances.how[i] + "\n";
  return text;
}

// Describes how much the carbons and the type labels say. A label is a string of one-letter codes,
// so its length is the number of residue types it allows.
std::string type_statistics(const PrepareRun& run) {
  const Grouping& g = run.grouping;
  // Counts the systems that have each atom, a NaN value meaning that the atom was not found. The
  // loops begin at kCA, so atoms numbered before it are not listed.
  int atom_count[kAtomCount] = {};
  for (const SpinSystem& s : g.systems)
    for (int a = kCA; a < kAtomCount; ++a) atom_count[a] += !std::isnan(s.value[a]);
  std::string text = "  atoms found:";
  for (int a = kCA; a < kAtomCount; ++a)
    text += std::string(" ") + atom_name(a) + " " + std::to_string(atom_count[a]);
  text += "\n";
  // Only the records of the first data set are counted, so at least one set must exist.
  const auto& records = run.prepared.sets.front().records;
  double types = 0;
  int single = 0, all = 0, glycine = 0;
  std::string distinct;
  // Proline is left out, as it has no amide H and so no spin system of its own: the sequence GAPGA
  // gives "GA".
  for (char c : run.sequence)
    if (c != 'P' && distinct.find(c) == std::string::npos) distinct += c;
  for (const Record& r : records) {
    types += static_cast<double>(r.label.size());
    single += r.label.size() == 1;
    // Compares lengths only: with the distinct types "GA", a label of two letters counts as
    // allowing every type.
    all += r.label.size() == distinct.size();
    glycine += r.label == "G";
  }
  // Without records the average is given as 0.0 instead of dividing by zero.
  text += format("  residue-type labels (z = %.2f): %.1f types a record on average",
                 run.options.label_z,
                 records.empty() ? 0.0 : types / static_cast<double>(records.size()));
  text += "; " + std::to_string(single) + " of one type (" + std::to_string(glycine) +
          " glycine), " + std::to_string(all) + " allowing every type of the sequence\n";
  text +=
      "  labels widened because no type fitted: " + std::to_string(run.prepared.widened_labels) +
      "; records given their residue in advance: " + std::to_string(run.prepared.pre_assigned) +
      "\n";
  return text;
}

// How far the carbons single out a record's neighbour: the fewer records fit, the more the runs
// can decide.
std::string degeneracy_line(const PrepareRun& run) {
  const LinkDegeneracy d = link_degeneracy(run.prepared, run.tolerances.tol);
  // With no record carrying carbons of the residue before, a mean or median would say nothing, so
  // the line says so instead.
  if (d.records == 0) return "  links to the residue before: none (no carbons of it)\n";
  return format(
             "  links to the residue before: a record's carbons of it fit the own carbons of "
             "%.1f records on average",
             d.mean) +
         " (median " + std::to_string(d.median) + "); " + std::to_string(d.unique) + " of " +
         std::to_string(d.records) + " fit exactly one\n";
}

// Writes out the three factors of the search and the time expected at the assumed speed. That
// speed of 12e6 attempts per second is printed as 12 M, so the user can scale the estimate to
// another machine.
std::string run_time_line(const PrepareRun& run) {
  const double seconds = expected_seconds(run.recipe, kAttemptsPerSecond);
  return "  " + std::to_string(run.recipe.nrun) + " runs of " + std::to_string(run.recipe.nstep) +
         " steps x " + std::to_string(run.recipe.nattempt) +
         format(" attempts: about %.0f s on one core (%.0f M attempts/s)\n", seconds,
                kAttemptsPerSecond / 1e6);
}

// Writes a title with the number of items, then one indented line for each, worded by the caller's
// function. An empty list gives no text at all, so the report has no headings without content.
template <typename T, typename F>
std::string listing(const char* title, const std::vector<T>& items, F describe) {
  if (items.empty()) return "";
  std::string text = std::string(title) + " (" + std::to_string(items.size()) + "):\n";
  for (const T& item : items) text += "  " + describe(item) + "\n";
  return text;
}

// The peak lists read and what became of their peaks.
std::string lists_section(const PrepareRun& run) {
  const Grouping& g = run.grouping;
  // The leading line breaks also end the sequence line, which report_text leaves open.
  std::string text =
      "\n\npeak lists (peaks read, joined to a spin system, near no root, "
      "joined but left over, duplicates):\n";
  const auto counts = list_counts(run);
  for (std::size_t l = 0; l < counts.size(); ++l) {
    const PeakList& list = run.inputs.lists[l];
    text += "  " + std::string(peaks::option_name(list.experiment)) + " '" + list.name + "' (" +
            list.file + "): " + std::to_string(counts[l].read) + " read, " +
            std::to_string(counts[l].joined) + " joined, " + std::to_string(counts[l].unjoined) +
            " unjoined, " + std::to_string(counts[l].surplus) + " left over, " +
            std::to_string(counts[l].duplicate) + " duplicates";
    // Lists beyond the end of g.offset, and those with both offsets zero, get no remark. The
    // offset is where the list lies relative to the roots, so the move has the opposite sign: an H
    // offset of 0.012 is printed as -0.0120.
    if (l < g.offset.size() && (g.offset[l][0] != 0.0 || g.offset[l][1] != 0.0))
      text += format("; amide positions moved by H %+.4f N %+.3f onto the roots'", -g.offset[l][0],
                     -g.offset[l][1]);
    text += "\n";
  }
  return text;
}

// The spin systems made, and the roots and peaks kept out of them, counted.
std::string systems_section(const PrepareRun& run) {
  const Grouping& g = run.grouping;
  int from_3d = 0;
  // The flag adds 1 for each root made of 3D peaks.
  for (const Root& r : g.roots) from_3d += r.from_3d;
  std::string text =
      "\nspin systems: " + std::to_string(g.systems.size()) +
      " (roots: " + std::to_string(g.roots.size()) + " from " +
      (g.root_list >= 0 ? peaks::option_name(run.inputs.lists[g.root_list].experiment) : "none") +
      ", of them " + std::to_string(from_3d) + " made of 3D peaks near no HSQC peak)\n";
  text += "  roots without carbons: " + std::to_string(g.empty_roots.size()) +
          "; side-chain NH2 pairs: " + std::to_string(g.nh2_pairs.size()) +
          "; lone NH2 peaks: " + std::to_string(g.nh2_lone.size()) +
          "; ambiguous joins: " + std::to_string(g.ambiguous.size()) + "\n";
  text += "  contested peaks moved to the root where both spin systems fit better: " +
          std::to_string(g.moved) +
          "; roots of 3D peaks joined to the amide they are part of: " + std::to_string(g.merged) +
          "; HSQC peaks just beyond the window taken by a root of 3D peaks: " +
          std::to_string(g.adopted) +
          "; spin systems of a single 3D peak left over as artefacts: " + std::to_string(g.lone) +
          "; pairs of HSQC peaks that changed places: " + std::to_string(g.swapped) + "\n";
  return text;
}

// The data sets and connection rows written, and the recommended run.
std::string layout_section(const PrepareRun& run) {
  // Tells only Whole apart; any other layout is printed as split.
  std::string text =
      "\ndata sets (" +
      std::string(run.options.layout == Layout::Whole ? "layout whole" : "layout split") + "):\n";
  for (const DataSet& set : run.prepared.sets) {
    text += "  " + set.file + ": " + std::to_string(set.records.size()) + " records of";
    for (int a : set.columns) text += std::string(" ") + atom_name(a);
    text += "; " + set.description + "\n";
  }
  text +=
      "  connect.txt: " + std::to_string(run.prepared.connections.size()) + " connection rows\n";
  text += "\nrecommended run (answers.txt, seed " + std::to_string(run.recipe.seed) + "):\n" +
          run_time_line(run);
  // The command uses a relative file name, so it has to be run inside the folder.
  text += "  then: cd into this folder && xpassign < answers.txt\n\n";
  return text;
}

// The warnings, then every root and peak kept out of the spin systems, one a line.
std::string listings_section(const PrepareRun& run) {
  const Grouping& g = run.grouping;
  // A line number of 0 or less means that the warning concerns no particular line, and only the
  // file is named.
  std::string text = listing("warnings", run.warnings, [](const peaks::InputWarning& w) {
    return w.file + (w.line > 0 ? " line " + std::to_string(w.line) : std::string()) + ": " +
           w.message;
  });
  // These groups hold indices into g.roots, while the peak groups below hold a PeakRef; hence the
  // two describing functions.
  text += listing("roots without carbons", g.empty_roots, [&](int r) { return root_text(run, r); });
  text += listing("side-chain NH2 pairs", g.nh2_pairs, [&](const std::array<int, 2>& p) {
    return root_text(run, p[0]) + " and " + root_text(run, p[1]);
  });
  text += listing("lone side-chain NH2 peaks (their partner missing)", g.nh2_lone,
                  [&](int r) { return root_text(run, r); });
  text += listing("peaks near no root", g.unjoined, [&](PeakRef p) { return peak_text(run, p); });
  text += listing("peaks joined but left over", g.surplus,
                  [&](PeakRef p) { return peak_text(run, p); });
  // Shows both candidates, the root the peak was joined to and the other one in reach, so the user
  // can judge the choice.
  text += listing("ambiguous joins (another root also within the tolerances)", g.ambiguous,
                  [&](const Ambiguity& a) {
                    return peak_text(run, a.peak) + ": joined " + root_text(run, a.root) +
                           ", also near " + root_text(run, a.other);
                  });
  return text;
}

}  // namespace

// The sections come in a fixed order and bring their own blank lines, so moving one also changes
// the spacing around it. The atom and link statistics follow directly on the spin systems, as they
// belong under that heading.
std::string report_text(const PrepareRun& run, const std::string& version) {
  std::string text = "xpassign-prepare " + version + " report\n\n";
  text += "sequence: " + run.inputs.sequence_file + ", " + std::to_string(run.sequence.size()) +
          " residues\n" + run.sequence;
  text += lists_section(run);
  text += systems_section(run);
  text += type_statistics(run);
  text += degeneracy_line(run);
  text += "\ntolerances:\n" + tolerance_lines(run);
  text += layout_section(run);
  text += listings_section(run);
  return text;
}

// Gives the totals, one line per list, the first warnings and the next command. Left over peaks
// and duplicates are not broken down by list here, as they are in the report.
std::string screen_summary(const PrepareRun& run) {
  const Grouping& g = run.grouping;
  std::string text = "xpassign-prepare: " + std::to_string(run.sequence.size()) + " residues, " +
                     std::to_string(g.systems.size()) + " spin systems from " +
                     std::to_string(run.inputs.lists.size()) + " peak lists; " +
                     std::to_string(g.unjoined.size()) + " peaks near no root, " +
                     std::to_string(g.surplus.size()) + " left over, " +
                     std::to_string(g.ambiguous.size()) + " ambiguous joins, " +
                     std::to_string(run.warnings.size()) + " warnings\n";
  const auto counts = list_counts(run);
  for (std::size_t l = 0; l < counts.size(); ++l)
    text += "  " + std::string(peaks::option_name(run.inputs.lists[l].experiment)) + ": " +
            std::to_string(counts[l].read) + " read, " + std::to_string(counts[l].joined) +
            " joined, " + std::to_string(counts[l].unjoined) + " unjoined\n";
  // At most five warnings are shown: of seven, the first five appear, followed by "(2 more
  // warnings in report.txt)".
  const std::size_t shown = std::min<std::size_t>(run.warnings.size(), 5);
  for (std::size_t k = 0; k < shown; ++k) {
    const peaks::InputWarning& w = run.warnings[k];
    text += "warning: " + w.file + (w.line > 0 ? " line " + std::to_string(w.line) : "") + ": " +
            w.message + "\n";
  }
  if (run.warnings.size() > shown)
    text += "(" + std::to_string(run.warnings.size() - shown) + " more warnings in report.txt)\n";
  text += "tolerances:\n" + tolerance_lines(run);
  text += "recommended run:\n" + run_time_line(run);
  text += "written: " + run.options.out + " (report.txt has the details); next: cd " +
          run.options.out + " && xpassign < answers.txt\n";
  return text;
}

}  // namespace xpassign::prepare
