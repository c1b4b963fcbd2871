#include "consensus/consensus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "io/text.h"

namespace xpassign {

Consensus form_consensus(const ResultRuns& runs) {
  Consensus out;
  out.nrun = runs.nrun;
  out.nres = runs.nres;
  out.nspec = runs.layout.nspec;
  out.code = runs.code;
  out.number = runs.number;
  const std::size_t ncell =
      static_cast<std::size_t>(runs.nres) * static_cast<std::size_t>(out.nspec);
  out.cell.resize(ncell);
  out.second.resize(ncell);

  // (crosspeak without sign, marked conflicting) of every run for one cell, sorted so that equal
  // crosspeaks stand together and the smallest comes first.
  std::vector<std::pair<std::int32_t, bool>> votes(static_cast<std::size_t>(runs.nrun));
  for (std::size_t c = 0; c < ncell; ++c) {
    for (std::size_t r = 0; r < votes.size(); ++r) {
      const std::int32_t peak = runs.peak[r * ncell + c];
      votes[r] = {std::abs(peak), peak < 0};
    }
    std::sort(votes.begin(), votes.end());
    ConsensusCell& best = out.cell[c];
    RunnerUp& next = out.second[c];
    for (std::size_t start = 0; start < votes.size();) {
      std::size_t end = start;
      std::int32_t conflicts = 0;
      while (end < votes.size() && votes[end].first == votes[start].first) {
        conflicts += votes[end].second ? 1 : 0;
        ++end;
      }
      const auto count = static_cast<std::int32_t>(end - start);
      if (count > best.count) {
        if (best.count > 0) next = {best.peak, best.count};
        best = {votes[start].first, count, conflicts, false};
      } else if (count > next.count) {
        next = {votes[start].first, count};
      }
      start = end;
    }
    best.any_peak = !votes.empty() && votes.back().first != 0;
  }

  out.agree.assign(static_cast<std::size_t>(runs.nres), 0);
  const auto nspec = static_cast<std::size_t>(out.nspec);
  for (std::size_t r = 0; r < static_cast<std::size_t>(runs.nrun); ++r) {
    for (std::size_t i = 0; i < out.agree.size(); ++i) {
      bool all = true;
      for (std::size_t k = 0; k < nspec && all; ++k) {
        all = std::abs(runs.peak[r * ncell + i * nspec + k]) == out.cell[i * nspec + k].peak;
      }
      out.agree[i] += all ? 1 : 0;
    }
  }
  return out;
}

double agreement(const Consensus& consensus, int i) {
  return static_cast<double>(consensus.agree[static_cast<std::size_t>(i)]) / consensus.nrun;
}

namespace {

// The logistic models of dev/confidence/fit.py, fitted on the fit half of a calibration set of
// simulated lists (docs/confidence.md), over the features of model_features(): for lists with a
// CB experiment and without (whose links are far more degenerate), each after a refinement (its
// margins known) and of the runs alone.
constexpr double kCoefWithCb[] = {0.3938,  1.3790,  1.5359,  -0.1075, 0.0000,  -0.5410,
                                  -1.2766, -1.0189, 0.1266,  -0.0651, -0.1641, 0.5298,
                                  1.6109,  0.0000,  -0.2313, -0.4592, 0.2500,  0.2795};
constexpr double kCoefWithoutCb[] = {-1.8333, 2.5379, 0.9329,  0.4833,  0.0000, -0.6790,
                                     -0.4652, 0.2685, -0.0588, 0.0228,  0.4604, 0.1429,
                                     -0.3050, 0.0000, 0.0453,  -0.0632, 1.6835, -0.4809};
constexpr double kCoefWithCbUnrefined[] = {-1.1623, 3.3734,  1.8631,  0.0000,  0.0000, 0.0000,
                                           -0.4530, -1.0892, -0.5214, 0.0000,  0.0000, 0.0000,
                                           0.0000,  0.0000,  -0.9278, -0.2415, 1.1519, -0.5756};
constexpr double kCoefWithoutCbUnrefined[] = {0.4760, 2.8743,  0.2765,  0.0000,  0.0000, 0.0000,
                                              0.2335, -0.4602, -0.6665, 0.0000,  0.0000, 0.0000,
                                              0.0000, 0.0000,  -0.7464, -2.9261, 0.3868, 0.2765};

// Each model's value against the share of residues right on the same lists, increasing: the
// model's value is mapped through its table (linearly between knots) so that it says what share
// is right.
constexpr double kKnotsWithCb[][2] = {{0.3273, 0.2833}, {0.6401, 0.6833}, {0.8320, 0.8000},
                                      {0.9445, 0.9417}, {0.9852, 0.9833}, {0.9934, 0.9944},
                                      {0.9975, 1.0000}};
constexpr double kKnotsWithoutCb[][2] = {{0.1235, 0.1500}, {0.2301, 0.1833}, {0.3630, 0.3833},
                                         {0.5014, 0.4000}, {0.6245, 0.6333}, {0.7252, 0.7000},
                                         {0.7798, 0.7500}, {0.8539, 0.8500}, {0.9062, 0.9167},
                                         {0.9412, 0.9500}, {0.9648, 1.0000}};
constexpr double kKnotsWithCbUnrefined[][2] = {
    {0.0720, 0.0667}, {0.1051, 0.1333}, {0.1511, 0.1667}, {0.2152, 0.2167}, {0.2922, 0.2833},
    {0.3848, 0.3833}, {0.4753, 0.4000}, {0.5988, 0.5333}, {0.7016, 0.7000}, {0.7818, 0.7667},
    {0.8892, 0.9222}, {0.9715, 0.9917}, {0.9920, 1.0000}};
constexpr double kKnotsWithoutCbUnrefined[][2] = {
    {0.0331, 0.0000}, {0.0407, 0.0233}, {0.0533, 0.0750}, {0.1141, 0.1167}, {0.5515, 0.6607}};

template <std::size_t N>
double through_knots(const double (&knots)[N][2], double p) {
  if (p <= knots[0][0]) return knots[0][1] * p / knots[0][0];
  for (std::size_t j = 1; j < N; ++j) {
    if (p <= knots[j][0]) {
      const double t = (p - knots[j - 1][0]) / (knots[j][0] - knots[j - 1][0]);
      return knots[j - 1][1] + t * (knots[j][1] - knots[j - 1][1]);
    }
  }
  const double* last = knots[N - 1];
  return last[1] + (1 - last[1]) * (p - last[0]) / (1 - last[0]);
}

constexpr std::size_t kFeatures = 18;
static_assert(std::size(kCoefWithCb) == kFeatures && std::size(kCoefWithoutCb) == kFeatures &&
              std::size(kCoefWithCbUnrefined) == kFeatures &&
              std::size(kCoefWithoutCbUnrefined) == kFeatures);

// What the models weigh: the runs' agreement (and all of them); the share of the runs before a
// refinement that had found the answer (and none); links that do not fit, no links, other records
// fitting as well; the refinement's margin (a tie, its rise to 2, 2 to 6, 6 to 20, none known);
// the stretch the residue sits in (short, shorter than a long one, its length, and all runs
// agreeing on a short one: without CB whole short stretches are often placed wrongly).
std::array<double, kFeatures> model_features(double agree, const Evidence& e) {
  const bool has = e.margin >= 0;
  const double m = has ? std::min(e.margin, 50.0) : 0;
  const bool raw = e.raw_agree >= 0;
  const double all = agree >= 0.999 ? 1.0 : 0.0;
  const double below_long = e.stretch < kLongStretchWithoutCb ? 1.0 : 0.0;
  return {1.0,
          agree,
          all,
          raw ? e.raw_agree : 0.0,
          raw ? 0.0 : 1.0,
          raw && e.raw_agree == 0 ? 1.0 : 0.0,
          e.links > 0 ? static_cast<double>(e.bad) / e.links : 0.0,
          e.links == 0 ? 1.0 : 0.0,
          e.alternatives > 0 ? 1.0 : 0.0,
          has && m < 0.5 ? 1.0 : 0.0,
          has ? std::min(m, 2.0) : 0.0,
          has ? std::clamp(m - 2.0, 0.0, 4.0) : 0.0,
          has ? std::clamp(m - 6.0, 0.0, 14.0) / 14.0 : 0.0,
          has ? 0.0 : 1.0,
          e.stretch < 4 ? 1.0 : 0.0,
          below_long,
          std::min(e.stretch, 40) / 40.0,
          all * below_long};
}

double logistic(const double (&coef)[kFeatures], const std::array<double, kFeatures>& x) {
  double z = 0;
  for (std::size_t j = 0; j < kFeatures; ++j) z += coef[j] * x[j];
  return 1.0 / (1.0 + std::exp(-z));
}

}  // namespace

double confidence(const Consensus& consensus, int i) {
  const double agree = agreement(consensus, i);
  if (consensus.evidence.empty()) return agree;
  const Evidence& e = consensus.evidence[static_cast<std::size_t>(i)];
  const auto x = model_features(agree, e);
  if (e.margin >= 0) {
    return consensus.cb_links ? through_knots(kKnotsWithCb, logistic(kCoefWithCb, x))
                              : through_knots(kKnotsWithoutCb, logistic(kCoefWithoutCb, x));
  }
  return consensus.cb_links
             ? through_knots(kKnotsWithCbUnrefined, logistic(kCoefWithCbUnrefined, x))
             : through_knots(kKnotsWithoutCbUnrefined, logistic(kCoefWithoutCbUnrefined, x));
}

bool decided(const Consensus& consensus, int i) {
  if (consensus.evidence.empty()) return true;
  const Evidence& e = consensus.evidence[static_cast<std::size_t>(i)];
  // One link alone (a chain end, a neighbour without record) does not place a residue.
  if (e.links < 2) return false;
  // A residue the refinement cannot tell from another record is never sure.
  if (e.margin >= 0 && e.margin < kTieMargin) return false;
  // With CB shifts the runs before a refinement find most right answers themselves; the
  // refinement's confident errors there are answers few of them had found. (Without CB those
  // runs are nearly random and say nothing.)
  if (consensus.cb_links && e.raw_agree >= 0 && e.raw_agree < kDecidedRawAgreeWithCb) return false;
  return confidence(consensus, i) >= kStrongConfidence;
}

bool is_strong(const ConsensusCell& cell, int nrun, double min_freq) {
  return cell.peak != 0 && static_cast<double>(cell.count) / nrun >= min_freq;
}

bool is_strong(const Consensus& consensus, int i, int k, double min_freq) {
  const ConsensusCell& cell = consensus.cell[static_cast<std::size_t>(i * consensus.nspec + k)];
  return is_strong(cell, consensus.nrun, min_freq) && decided(consensus, i);
}

std::vector<SetSummary> summarize(const Consensus& consensus, double min_freq) {
  std::vector<SetSummary> out(static_cast<std::size_t>(consensus.nspec));
  std::vector<std::int32_t> peaks;
  for (int k = 0; k < consensus.nspec; ++k) {
    peaks.clear();
    for (int i = 0; i < consensus.nres; ++i) {
      const ConsensusCell& cell = consensus.cell[static_cast<std::size_t>(i * consensus.nspec + k)];
      if (cell.any_peak) ++out[k].with_peak;
      if (is_strong(consensus, i, k, min_freq)) ++out[k].strong;
      if (cell.peak != 0) peaks.push_back(cell.peak);
    }
    std::sort(peaks.begin(), peaks.end());
    for (std::size_t j = 1; j < peaks.size(); ++j) {
      // Count each crosspeak once, at its second residue.
      if (peaks[j] == peaks[j - 1] && (j < 2 || peaks[j - 2] != peaks[j])) ++out[k].shared;
    }
  }
  return out;
}

const std::vector<CalibrationBin>& held_out_calibration() {
  // Written by dev/confidence/fit.py --write from the held-out half.
  static const std::vector<CalibrationBin> bins = {
      {0.00, 0.50, 238, 0.288, 0.256}, {0.50, 0.70, 163, 0.630, 0.595},
      {0.70, 0.80, 145, 0.748, 0.779}, {0.80, 0.90, 174, 0.858, 0.793},
      {0.90, 0.95, 118, 0.931, 0.907}, {0.95, 0.98, 174, 0.965, 0.908},
      {0.98, 1.00, 1213, 0.998, 0.991}};
  return bins;
}

std::string frequency_text(std::int32_t count, int nrun) {
  return two_decimal_text((200LL * count + nrun) / (2LL * nrun));
}

}  // namespace xpassign
