/*
 * Reads the files named in a request into one checked set of residues and peak lists. load_inputs
 * drives it: file names are checked, the lists are read from separate peak files or from one NEF
 * or NMR-STAR file, the sequence is settled, and then the lists go through the size, dimension and
 * range checks. Faults that make the input unusable are thrown; doubtful but usable input adds a
 * warning to the Inputs being built. The lists and their framed flags are parallel vectors, so a
 * step that drops a list must drop its flag too.
 */
#include "prepare/inputs.h"

#include <algorithm>
#include <cmath>

#include "peaklists/experiment.h"
#include "peaklists/load_file.h"
#include "peaklists/nef_reader.h"
#include "peaklists/nmrstar_reader.h"
#include "peaklists/protein_sequence_reader.h"
#include "peaklists/reader_text.h"
#include "peaklists/sparky_reader.h"
#include "peaklists/table_reader.h"
#include "prepare/spin_systems.h"
#include "prepare/unfold.h"

namespace xpassign::prepare {

using peaks::Experiment;
using peaks::PeakList;

namespace {

void add_file(Inputs& in, const std::string& file) {
  if (std::find(in.files.begin(), in.files.end(), file) == in.files.end()) in.files.push_back(file);
}

void append(std::vector<peaks::InputWarning>& to, const std::vector<peaks::InputWarning>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// A Sparky list starts with its column header "Assignment w1 w2 ..."; anything else is a table.
bool looks_like_sparky(std::string_view text) {
  // The first line that is neither blank nor a # comment decides; a header further down does not
  // count. A text without such a line is left to the table reader.
  peaks::LineCursor lines{text};
  std::string_view line;
  while (lines.next(line)) {
    const auto words = peaks::split_words(line);
    if (words.empty() || words[0].front() == '#') continue;
    return peaks::equal_nocase(words[0], "Assignment");
  }
  return false;
}

// The experiment named on the command line (hnca, or as labs spell it: HN(CO)CA), else by the
// file's name (hnca.list, HNCACB_peaks.txt).
Experiment peak_file_experiment(const PeakFileOption& p) {
  if (p.experiment.empty()) {
    const Experiment e = peaks::experiment_from_name(p.file);
    if (e == Experiment::Unknown)
      throw usage_error("--peaks " + p.file +
                        ": the file's name does not tell the experiment; give it as "
                        "EXPERIMENT=FILE (hsqc hnco hncaco hnca hncoca hncacb cbcaconh)");
    return e;
  }
  Experiment e = peaks::experiment_from_option(p.experiment);
  if (e == Experiment::Unknown) e = peaks::experiment_from_text(p.experiment);
  if (e == Experiment::Unknown)
    throw usage_error("--peaks: unknown experiment '" + p.experiment +
                      "' (expected hsqc hnco hncaco hnca hncoca hncacb cbcaconh)");
  return e;
}

PeakList read_peak_file(const PeakFileOption& p) {
  // The experiment is settled before the file is loaded, so a wrong name is reported even when the
  // file could not be read.
  const Experiment e = peak_file_experiment(p);
  const std::string text = peaks::load_file(p.file);
  if (!looks_like_sparky(text)) {
    if (!p.axes.empty()) throw usage_error("--peaks: axes can be named for Sparky lists only");
    return peaks::read_table(text, p.file, e);
  }
  std::vector<peaks::Nucleus> nuclei;
  // One letter per column, in column order: CNH gives carbon, nitrogen, proton. Without letters
  // the vector stays empty and read_sparky gets no order from the command line.
  for (char c : p.axes)
    nuclei.push_back(c == 'H'   ? peaks::Nucleus::H
                     : c == 'N' ? peaks::Nucleus::N
                                : peaks::Nucleus::C);
  return peaks::read_sparky(text, p.file, e, nuclei);
}

// A list whose dimensions cannot be the experiment's is an error; one whose experiment is not
// known is left out with a warning.
bool check_dimensions(const PeakList& list, std::vector<peaks::InputWarning>& warnings) {
  if (list.experiment == Experiment::Unknown) {
    warnings.push_back({list.file, list.line,
                        "list '" + list.name + "': experiment '" + list.experiment_text +
                            "' is not one of HSQC, HNCO, HN(CA)CO, HNCA, HN(CO)CA, HNCACB, "
                            "CBCA(CO)NH; the list is left out"});
    return false;
  }
  const Axes axes = axes_of(list);
  const bool hsqc = list.experiment == Experiment::Hsqc;
  // The size test completes the axis tests, which a surplus dimension would pass: H, N, C and a
  // second N have all three axes but count four. An HSQC needs no carbon, so its missing c axis is
  // no fault.
  const std::size_t want = hsqc ? 2 : 3;
  if (axes.h < 0 || axes.n < 0 || (!hsqc && axes.c < 0) || list.nucleus.size() != want)
    throw input_error(list.file, list.line,
                      "list '" + list.name + "': " + peaks::display_name(list.experiment) +
                          (hsqc ? " needs one 1H and one 15N dimension"
                                : " needs one 1H, one 15N and one 13C dimension"));
  return true;
}

// No spectrometer gives a shift beyond 1000 ppm: such a value is a corrupt or misread list.
void check_position_range(const PeakList& list) {
  constexpr double kMaxPpm = 1000;
  for (const peaks::Peak& p : list.peaks) {
    for (std::size_t d = 0; d < p.position.size(); ++d) {
      // The test is negated so that a NaN, for which the comparison is false, is skipped along
      // with good values. The limit itself passes: 1000 is accepted, 1000.5 is not.
      if (!(std::fabs(p.position[d]) > kMaxPpm)) continue;  // NaN: missing, handled later
      throw input_error(list.file, p.line,
                        "list '" + list.name + "' peak " + p.id + ": position " +
                            peaks::shown(p.position_text[d]) + " ppm of dimension " +
                            std::to_string(d + 1) + " lies outside -1000..1000 ppm");
    }
  }
}

// mapping.tsv names every input in a field of its own: a tab or line break in a name would
// break its rows, and the folder could not be read back.
void check_file_names(const PrepareRequest& o) {
  // Options that were not given have an empty name, in which nothing is found, so they need no
  // case of their own.
  std::vector<std::pair<std::string, std::string>> named{
      {"--nef", o.nef}, {"--star", o.star}, {"--sequence", o.sequence}};
  for (const PeakFileOption& p : o.peaks) named.push_back({"--peaks " + p.experiment, p.file});
  for (const auto& [option, file] : named) {
    if (file.find_first_of("\t\n\r") != std::string::npos)
      throw usage_error(option + ": the file name " + peaks::shown(file) +
                        " holds a tab or a line break, which mapping.tsv cannot hold; rename "
                        "the file");
  }
}

// A project's file holds every peak list of its spectra: a copy or an earlier picking of one
// spectrum would give each amide its peaks twice. Of the lists of one experiment the one with
// most peaks is kept (the first of equals); the others are left out with a warning.
void keep_one_list_per_experiment(Inputs& in) {
  // best[i] is the index of the list that stands for the experiment of list i. Three lists of one
  // experiment with 80, 120 and 120 peaks all get 1: the larger count wins, and at equal counts
  // the lower index. Lists of one experiment thus agree on a single winner, the one with best[i]
  // == i.
  std::vector<std::size_t> best(in.lists.size());
  for (std::size_t i = 0; i < in.lists.size(); ++i) {
    best[i] = i;
    for (std::size_t j = 0; j < in.lists.size(); ++j) {
      const std::size_t nj = in.lists[j].peaks.size(), nb = in.lists[best[i]].peaks.size();
      if (in.lists[j].experiment == in.lists[i].experiment &&
          (nj > nb || (nj == nb && j < best[i])))
        best[i] = j;
    }
  }
  // The names are copied before the loop below moves winners out of in.lists: a warning about a
  // later list may name a winner that has already been moved.
  std::vector<std::string> names;
  for (const PeakList& list : in.lists) names.push_back(list.name);
  std::vector<PeakList> kept;
  std::vector<bool> framed;
  for (std::size_t i = 0; i < in.lists.size(); ++i) {
    const PeakList& list = in.lists[i];
    if (best[i] == i) {
      kept.push_back(std::move(in.lists[i]));
      framed.push_back(in.framed[i]);
      continue;
    }
    if (!list.peaks.empty())
      in.warnings.push_back({list.file, list.line,
                             "list '" + list.name + "' (" + peaks::display_name(list.experiment) +
                                 ", " + std::to_string(list.peaks.size()) +
                                 " peaks) is left out: list '" + names[best[i]] +
                                 "' of the same experiment has as many or more; remove the "
                                 "frame you do not mean"});
  }
  in.lists = std::move(kept);
  in.framed = std::move(framed);
}

// Takes a copy, so sorting leaves the caller's order alone. The vector must not be empty; with an
// even count the upper of the two middle values is taken, so 1, 2, 3, 4 gives 3.
double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

double volume_scale_of(const PeakList& list) {
  std::vector<double> ratio, heights, volumes;
  bool volume_alone = false;
  for (const peaks::Peak& p : list.peaks) {
    // A volume of zero counts as missing, since it could not serve as a divisor; a height of zero
    // still counts as a height.
    const bool h = !std::isnan(p.height), v = !std::isnan(p.volume) && p.volume != 0.0;
    volume_alone = volume_alone || (!h && v);
    if (h && v) ratio.push_back(p.height / p.volume);
    if (h) heights.push_back(std::fabs(p.height));
    if (v) volumes.push_back(std::fabs(p.volume));
  }
  // Past this test both heights and volumes hold at least one value, which median_of needs.
  if (!volume_alone || heights.empty()) return 1.0;
  // With fewer than five pairs the sizes decide: a median height of 200 and a median volume of 50
  // give 4. The sizes are absolute values, whereas the median of the ratios keeps its sign.
  if (ratio.size() >= 5) return median_of(ratio);
  const double h = median_of(heights), v = median_of(volumes);
  return h > 0.0 && v > 0.0 ? h / v : 1.0;
}

Inputs load_inputs(const PrepareRequest& o) {
  check_file_names(o);
  Inputs in;
  std::vector<PeakList> lists;
  if (!o.peaks.empty()) {
    for (const PeakFileOption& p : o.peaks) {
      lists.push_back(read_peak_file(p));
      add_file(in, p.file);
    }
  } else {
    const std::string& file = o.nef.empty() ? o.star : o.nef;
    const std::string text = peaks::load_file(file);
    peaks::PeakFile read =
        o.nef.empty() ? peaks::read_nmrstar(text, file) : peaks::read_nef(text, file);
    add_file(in, file);
    append(in.warnings, read.warnings);
    // A sequence given in a file of its own takes the place of the one here, so no chain is
    // selected and the chain warning does not arise.
    if (o.sequence.empty()) {
      in.residues = peaks::select_chain(read, o.chain, file);
      in.sequence_file = file;
      if (o.chain.empty() && read.chains.size() > 1)
        in.warnings.push_back({file, 0,
                               std::to_string(read.chains.size()) + " chains; chain " +
                                   peaks::shown(in.residues.front().chain) +
                                   " is assigned, the only protein chain (or the only one the "
                                   "lists' assignments name); --chain C names another"});
    }
    lists = std::move(read.lists);
  }
  if (!o.sequence.empty()) {
    const peaks::SequenceRead read = peaks::read_sequence(peaks::load_file(o.sequence), o.sequence);
    in.residues = read.residues;
    append(in.warnings, read.warnings);
    in.sequence_file = o.sequence;
    add_file(in, o.sequence);
  }
  if (in.residues.empty()) throw input_error(in.sequence_file, 0, "the sequence holds no residue");
  if (in.residues.size() > kMaxResidues)
    throw input_error(in.sequence_file, 0,
                      "the sequence holds " + std::to_string(in.residues.size()) +
                          " residues; xpassign takes at most 500");
  if (!o.chain.empty())
    for (peaks::Residue& r : in.residues)
      if (r.chain.empty()) r.chain = o.chain;
  for (PeakList& list : lists) {
    if (list.peaks.size() > kMaxPeaksPerList)
      throw input_error(list.file, list.line,
                        "list '" + list.name + "' holds " + std::to_string(list.peaks.size()) +
                            " peaks; a protein of at most 500 residues gives far fewer than " +
                            std::to_string(kMaxPeaksPerList));
    // The reader's warnings are taken over before the dimension check, so those of a list that is
    // then left out are kept.
    append(in.warnings, list.warnings);
    if (!check_dimensions(list, in.warnings)) continue;
    check_position_range(list);
    list.volume_scale = volume_scale_of(list);
    in.lists.push_back(std::move(list));
    in.framed.push_back(!o.nef.empty() || !o.star.empty());
  }
  if (in.lists.empty())
    throw input_error(in.files.front(), 0, "no peak list of a known experiment");
  // This must follow the dimension check, which has removed lists of unknown experiment; those
  // would otherwise compare as one experiment and be thinned to a single list. When neither a NEF
  // nor an NMR-STAR file is named, two lists of one experiment both stay.
  if (!o.nef.empty() || !o.star.empty()) keep_one_list_per_experiment(in);
  unfold_aliased(in.lists, in.warnings);
  return in;
}

}  // namespace xpassign::prepare
