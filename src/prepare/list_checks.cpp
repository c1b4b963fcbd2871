/*
 * Looks for signs that a peak list is not what it is said to be and words them for the user.
 * misfit_text compares the values of a dimension with the usual range of its nucleus; check_lists
 * turns its answer into a warning, beside checks on carbons, intensity signs and missing CB
 * experiments, and no_spin_system uses the same answer to explain a failed run. The lists are left
 * unchanged and warnings are appended to the caller's vector, while no_spin_system returns its
 * error and leaves the throwing to the caller.
 */
#include "prepare/list_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "peaklists/experiment.h"
#include "prepare/classify.h"

namespace xpassign::prepare {

using peaks::Experiment;
using peaks::Nucleus;
using peaks::PeakList;

namespace {

std::vector<double> values_of(const PeakList& list, std::size_t d) {
  std::vector<double> v;
  for (const peaks::Peak& p : list.peaks)
    if (d < p.position.size() && !std::isnan(p.position[d])) v.push_back(p.position[d]);
  return v;
}

double share_in(Nucleus n, const std::vector<double>& v) {
  // An empty dimension counts as a perfect fit, so missing values cannot raise a misfit and the
  // division below is not by zero.
  if (v.empty()) return 1.0;
  const auto inside =
      std::count_if(v.begin(), v.end(), [&](double x) { return peaks::in_usual_range(n, x); });
  return static_cast<double>(inside) / static_cast<double>(v.size());
}

char letter(Nucleus n) {
  return n == Nucleus::H ? 'H' : n == Nucleus::N ? 'N' : n == Nucleus::C ? 'C' : '?';
}

// The order of the list's nuclei that fits its values best, as letters ("CNH"); empty when no
// order fits most values or the list's own order is the best.
std::string better_order(const PeakList& list) {
  std::vector<Nucleus> order = list.nucleus;
  // next_permutation goes from the current order upwards and stops at the last one, so without the
  // sort the orders that come earlier would be skipped.
  std::sort(order.begin(), order.end());
  auto fit = [&](const std::vector<Nucleus>& o) {
    // An order is as good as its worst dimension: shares of 1.0, 0.9 and 0.2 give 0.2.
    double share = 1.0;
    for (std::size_t d = 0; d < o.size(); ++d)
      share = std::min(share, share_in(o[d], values_of(list, d)));
    return share;
  };
  std::vector<Nucleus> best;
  double best_fit = fit(list.nucleus);
  do {
    const double f = fit(order);
    // A new order has to beat the best so far by more than 0.3. If the list's own order fits 0.75,
    // another would need more than 1.05, so the result is empty; from 0.1, an order fitting 0.95
    // is taken.
    if (f > best_fit + 0.3) best = order, best_fit = f;
  } while (std::next_permutation(order.begin(), order.end()));
  std::string text;
  if (best_fit >= 0.8)
    for (Nucleus n : best) text += letter(n);
  return text;
}

std::string format(const char* pattern, double a, double b) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// A Sparky list's dimensions are its w columns (a table's and a NEF frame's are named).
std::string column_text(const PeakList& list, std::size_t d) {
  const std::string& f = list.file;
  const bool table = f.size() > 4 && (f.ends_with(".csv") || f.ends_with(".tsv"));
  if (list.name != list.file || table) return "";
  return ", column w" + std::to_string(d + 1);
}

}  // namespace

std::string misfit_text(const PeakList& list) {
  // The first dimension that fits badly decides the text. The causes are tried in turn: values too
  // large for ppm, then a better order of the nuclei, then a wrong list, and folding when at least
  // half of the values still fit.
  for (std::size_t d = 0; d < list.nucleus.size(); ++d) {
    const Nucleus n = list.nucleus[d];
    std::vector<double> v = values_of(list, d);
    const double inside = share_in(n, v);
    if (n == Nucleus::Other || v.empty() || inside >= 0.9) continue;
    std::sort(v.begin(), v.end());
    const double median = v[v.size() / 2];
    const std::string column = "dimension " + std::to_string(d + 1) + " (" +
                               peaks::nucleus_name(n) + column_text(list, d) + ")";
    const std::string span = format("values %.1f to %.1f", v.front(), v.back());
    // The median keeps a few stray values from suggesting Hz. Amide protons near 8 ppm on a 600
    // MHz spectrometer stand near 4800 Hz, far above 250.
    if (inside < 0.5 && std::fabs(median) > 250.0)
      return column + " holds " + span +
             ", far beyond any shift in ppm: are they in Hz? Export the list in ppm";
    const std::string order = better_order(list);
    if (!order.empty())
      return column + " holds " + span + ", which fit another nucleus: the nuclei are given in " +
             "the wrong order; give them in column order, as in --peaks " +
             peaks::option_name(list.experiment) + ":" + order + "=FILE";
    if (inside < 0.5)
      return column + " holds " + span + ", outside the range of " + peaks::nucleus_name(n) +
             ": is the list the one named, and its nuclei right?";
    // Here at least half but less than nine tenths of the values fit. With 200 values and 0.85
    // inside, the text speaks of 15% and 30 peaks.
    return column + format(
                        ": %.0f%% of its values (%.0f peaks) lie outside the range of the "
                        "nucleus: folded (aliased) peaks? Unfold them before exporting",
                        100.0 * (1.0 - inside), (1.0 - inside) * static_cast<double>(v.size()));
  }
  return "";
}

namespace {

std::string named(const PeakList& list) {
  return "list '" + list.name + "' (" + peaks::display_name(list.experiment) + ")";
}

// The share of a list's carbons below 40 ppm, where most CB and no CA (glycine's 45) lie.
double low_carbon_share(const PeakList& list) {
  const Axes axes = axes_of(list);
  int low = 0, all = 0;
  for (int p = 0; p < static_cast<int>(list.peaks.size()); ++p) {
    const double c = coordinate(list, p, axes.c);
    // Carbons above 100 ppm, such as carbonyls, say nothing about CA against CB and stay out of
    // both counts.
    if (std::isnan(c) || c > 100.0) continue;
    ++all;
    low += c < 40.0;
  }
  // Fewer than 20 usable carbons are too few for a share; the NaN makes check_carbons return
  // without a warning.
  return all >= 20 ? static_cast<double>(low) / all : NAN;
}

void check_carbons(const PeakList& list, std::vector<peaks::InputWarning>& warnings) {
  const double low = low_carbon_share(list);
  if (std::isnan(low)) return;
  const bool shows_cb =
      list.experiment == Experiment::Hncacb || list.experiment == Experiment::Cbcaconh;
  const bool ca_only = list.experiment == Experiment::Hnca || list.experiment == Experiment::Hncoca;
  // The two limits leave a wide band without a warning: among 100 carbons, 3 low ones are
  // suspicious in an HNCACB and 30 in an HNCA, whereas 15 pass in both.
  if (shows_cb && low < 0.05)
    warnings.push_back({list.file, list.line,
                        named(list) + ": hardly any carbon below 40 ppm, where most CB lie; " +
                            "its values look like an HNCA's (CA only): is it the list named?"});
  if (ca_only && low > 0.25)  // side-chain NH2 peaks and noise put some there
    warnings.push_back({list.file, list.line,
                        named(list) + ": " + std::to_string(std::lround(100.0 * low)) +
                            "% of its carbons lie below 40 ppm, where no CA lies: is it an "
                            "HNCACB or CBCA(CO)NH?"});
}

// An HNCACB tells CA from CB by sign; without it CA and CB rest on their shifts alone.
void check_sign(const PeakList& list, std::vector<peaks::InputWarning>& warnings) {
  if (list.experiment != Experiment::Hncacb || list.peaks.empty() || cb_sign_of(list) != 0) return;
  bool any = false, negative = false;
  for (int p = 0; p < static_cast<int>(list.peaks.size()); ++p) {
    const double v = intensity(list, p);
    any = any || !std::isnan(v);
    // A NaN intensity does not compare below zero, so this flag alone could not tell a list
    // without intensities from one without negative values; the flag above does.
    negative = negative || v < 0.0;
  }
  const std::string why = !any        ? "its peaks have neither a height nor a volume"
                          : !negative ? "none of its intensities is negative"
                                      : "the signs of its peaks below 36 ppm (CB) are mixed";
  warnings.push_back(
      {list.file, list.line,
       named(list) + ": " + why +
           ", so the sign does not tell CB from CA; they are told apart by their "
           "shifts alone. Give the heights with their signs if the spectrum has them"});
}

}  // namespace

void check_lists(const std::vector<PeakList>& lists, std::vector<peaks::InputWarning>& warnings) {
  bool any_3d = false, cb = false;
  for (const PeakList& list : lists) {
    any_3d = any_3d || is_3d(list);
    cb = cb || list.experiment == Experiment::Hncacb || list.experiment == Experiment::Cbcaconh;
    const std::string misfit = misfit_text(list);
    if (!misfit.empty()) warnings.push_back({list.file, list.line, named(list) + ": " + misfit});
    check_carbons(list, warnings);
    check_sign(list, warnings);
  }
  // This concerns the lists taken together, so it names the first file and no line. Without a 3D
  // list it is not raised.
  if (any_3d && !cb && !lists.empty())
    warnings.push_back({lists.front().file, 0,
                        "no experiment shows CB (HNCACB or CBCA(CO)NH): residues are linked by "
                        "CA (and C') alone, which many share, so the links are ambiguous and the "
                        "result weak; add a CB experiment if you can"});
}

FatalError no_spin_system(const std::vector<PeakList>& lists) {
  const PeakList* first = nullptr;
  std::string message, others;
  for (const PeakList& list : lists) {
    const std::string misfit = misfit_text(list);
    if (misfit.empty()) continue;
    // The first misfitting list supplies the file, the line and the full explanation; later ones
    // are just named at the end of the message.
    if (!first) {
      first = &list;
      message = "no spin system: the values of " + named(list) + " do not fit it: " + misfit;
    } else {
      others += (others.empty() ? "" : ", ") + ("'" + list.name + "'");
    }
  }
  if (first)
    return input_error(first->file, first->line,
                       message + (others.empty() ? "" : " (nor do those of " + others + ")"));
  return input_error(lists.empty() ? std::string() : lists.front().file, 0,
                     "no spin system: no amide position holds carbon peaks of a 3D list");
}

void check_copied(const std::vector<PeakList>& lists, const ToleranceChoice& choice,
                  std::vector<peaks::InputWarning>& warnings) {
  // The warning needs at least ten copied peaks and more copied than scattering ones: 60 against
  // 40 warns with 60 of 100, while 40 against 60 does not, nor does 9 against 0.
  if (choice.copied < 10 || choice.copied <= choice.scattering || lists.empty()) return;
  const auto hsqc = std::find_if(lists.begin(), lists.end(), [](const PeakList& l) {
    return l.experiment == Experiment::Hsqc;
  });
  warnings.push_back(
      {(hsqc != lists.end() ? *hsqc : lists.front()).file, 0,
       std::to_string(choice.copied) + " of " + std::to_string(choice.copied + choice.scattering) +
           " 3D peaks carry the H and N of their HSQC peak exactly (positions copied from "
           "another spectrum): the amide tolerances rest on the other " +
           std::to_string(choice.scattering) +
           " peaks and a floor of real scatter; give --tol H=...,N=... if you know better"});
}

}  // namespace xpassign::prepare
