/*
 * Settles the H, N and C tolerances: a value given by the user wins, otherwise one is estimated
 * from the scatter of the peaks, and with too few samples the value already in the choice stays.
 * The amide estimate starts from the tolerances it is handed, because they set the window in which
 * roots are made. Grouping then runs with the result and may widen it, so the amide estimate has
 * to come first. Each step also records in words how its value came about.
 */
#include "prepare/tolerances.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xpassign::prepare {

namespace {

// A tolerance: a plain positive decimal number below 100 ppm.
bool parse_value(const std::string& text, double& value) {
  if (text.empty() || text.size() > 20) return false;
  // Digits and points only: this keeps out signs, exponents, hex and words such as "inf", all of
  // which strtod would accept.
  for (char c : text)
    if (!(c >= '0' && c <= '9') && c != '.') return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The end check refuses text that is read only in part, such as "1.2.3".
  return end == text.c_str() + text.size() && value > 0.0 && value < 100.0;
}

constexpr int kMinSamples = 10;

std::string estimated_text(std::size_t count, double spread) {
  char text[96];
  std::snprintf(text, sizeof text, "estimated from %zu pairs (spread %.4f ppm)", count, spread);
  return text;
}

}  // namespace

bool parse_tolerances(const std::string& text, GivenTolerances& out, std::string& message) {
  std::size_t start = 0;
  // With <= an empty text or a trailing comma still yields one empty item, which is refused; after
  // the last item start is size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const std::size_t eq = item.find('=');
    double value = 0.0;
    const std::string key = eq == std::string::npos ? item : item.substr(0, eq);
    std::optional<double>* slot = key == "H" || key == "h"   ? &out.h
                                  : key == "N" || key == "n" ? &out.n
                                  : key == "C" || key == "c" ? &out.c
                                                             : nullptr;
    if (!slot || eq == std::string::npos || !parse_value(item.substr(eq + 1), value)) {
      message =
          "expected NUCLEUS=PPM items (H, N or C, a positive number below 100) separated "
          "by commas, as in H=0.03,N=0.3,C=0.3";
      // Items before the bad one are already stored in out, so a caller must not take out as
      // untouched on false.
      return false;
    }
    *slot = value;
    start = end + 1;
  }
  return true;
}

// The median absolute deviation, scaled by 1.4826 to match the standard deviation of normal
// scatter, so a few outliers hardly count: 0, 1, 2, 3, 100 has median 2, deviations 2, 1, 0, 1, 98
// with median 1, and gives 1.4826. Values must hold no NaN, which would upset the sort.
double robust_sd(std::vector<double> values) {
  if (values.empty()) return NAN;
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
  };
  const double centre = median(values);
  for (double& v : values) v = std::fabs(v - centre);
  return 1.4826 * median(values);
}

namespace {

// The lowest amide tolerances: the scatter of real spectra, whatever the peaks' own spread (a
// list whose positions were copied from the HSQC shows none).
constexpr double kFloorH = 0.01, kFloorN = 0.1;

std::string copied_text(int copied, std::size_t others) {
  char text[160];
  std::snprintf(text, sizeof text,
                "; %d peaks carry their HSQC peak's position exactly (copied) and are left out",
                copied);
  return copied > 0 && others > 0 ? std::string(text) : std::string();
}

}  // namespace

void estimate_amide(const std::vector<peaks::PeakList>& lists, const GivenTolerances& given,
                    ToleranceChoice& choice) {
  const RootDeviations d = root_deviations(lists, choice.tol);
  choice.copied = d.copied;
  choice.scattering = static_cast<int>(d.dh.size());
  auto pick = [&](const std::optional<double>& g, const std::vector<double>& dev, double low,
                  double high, double& tol, std::string& how) {
    if (g) {
      tol = *g, how = "given";
    } else if (dev.size() >= kMinSamples) {
      const double spread = robust_sd(dev);
      // For H, a spread of 0.02 gives 0.03, while 0.004 gives 0.006 and is raised to the floor of
      // 0.01.
      tol = std::clamp(1.5 * spread, low, high);
      how = estimated_text(dev.size(), spread) + copied_text(d.copied, dev.size());
      // The exact comparison works because clamp returns the bound itself.
      if (tol == low) how += "; at the floor of real scatter";
    } else if (d.copied >= kMinSamples) {
      tol = low;
      how = "the floor of real scatter: " + std::to_string(d.copied) +
            " peaks carry their HSQC peak's position exactly (copied), too few others to "
            "estimate from";
    } else {
      how = "default (too few peaks to estimate from)";
    }
  };
  pick(given.h, d.dh, kFloorH, 0.1, choice.tol.h, choice.how[0]);
  pick(given.n, d.dn, kFloorN, 1.0, choice.tol.n, choice.how[1]);
}

namespace {

// Above this share of 3D peaks near no root, wider amide tolerances are tried; they are kept
// when they bring at least a third of those peaks in (noise peaks stay out either way).
constexpr double kUnjoinedShare = 0.12;
constexpr double kWiden = 1.5;
constexpr int kWidenings = 3;

std::size_t peaks_3d(const std::vector<peaks::PeakList>& lists) {
  std::size_t count = 0;
  for (const peaks::PeakList& list : lists)
    if (list.experiment != peaks::Experiment::Hsqc) count += list.peaks.size();
  return count;
}

}  // namespace

Grouping group_with_widening(const std::vector<peaks::PeakList>& lists,
                             const GivenTolerances& given, ToleranceChoice& choice) {
  Grouping g = group_spin_systems(lists, choice.tol);
  // At least 1, so that lists without 3D peaks do not divide by zero.
  const double total = std::max(1.0, static_cast<double>(peaks_3d(lists)));
  const Tolerances first = choice.tol;
  double factor = 1.0;
  for (int k = 0; k < kWidenings && !(given.h && given.n); ++k) {
    const double share = static_cast<double>(g.unjoined.size()) / total;
    if (share <= kUnjoinedShare) break;
    // The factor grows even after a refused trial, so the next one reaches further. It applies to
    // the first tolerances, not the last accepted: H = 0.03 is tried at 0.045, 0.0675 and then
    // 0.1, where the cap cuts off 0.10125.
    factor *= kWiden;
    Tolerances wider = choice.tol;
    if (!given.h) wider.h = std::min(0.1, first.h * factor);
    if (!given.n) wider.n = std::min(1.0, first.n * factor);
    Grouping trial = group_spin_systems(lists, wider);
    // Measured against the best grouping so far, in whole numbers: from 100 unjoined peaks a trial
    // leaving 66 is kept (198 against 200), one leaving 67 is not.
    if (3 * trial.unjoined.size() > 2 * g.unjoined.size()) continue;
    char text[128];
    std::snprintf(text, sizeof text, "; widened %.2fx as %.0f%% of the 3D peaks joined no root",
                  factor, 100.0 * share);
    for (int i = 0; i < 2; ++i)
      if (!(i == 0 ? given.h : given.n)) choice.how[i] += text;
    // Tolerances and grouping change together, so the grouping returned is always the one made
    // with choice.tol.
    choice.tol = wider;
    g = std::move(trial);
  }
  return g;
}

void estimate_carbon(const std::vector<double>& differences, const GivenTolerances& given,
                     ToleranceChoice& choice) {
  if (given.c) {
    choice.tol.c = *given.c, choice.how[2] = "given";
  } else if (differences.size() >= kMinSamples) {
    // A difference of two values with equal scatter spreads sqrt(2) times as wide as one value;
    // dividing gives the scatter of a single carbon.
    const double spread = robust_sd(differences) / std::sqrt(2.0);
    choice.tol.c = std::clamp(3.0 * spread, 0.05, 1.0);
    choice.how[2] = estimated_text(differences.size(), spread);
  } else {
    choice.how[2] = "default (too few carbons seen twice to estimate from)";
  }
}

}  // namespace xpassign::prepare
