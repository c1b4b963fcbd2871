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
constexpr double kCoefWithCb[] = {0.7347,  1.9254, 1.5495,  -0.1496, 0.0000,  -0.8715,
                                  -0.8150, 0.0412, 0.0716,  -0.6734, -0.0084, 0.1755,
                                  1.8683,  0.0000, -0.6291, -0.5620, 0.1276,  0.0334};
constexpr double kCoefWithoutCb[] = {-2.8003, 4.0201,  1.7474,  -0.5412, 0.0000, -0.2801,
                                     -0.2117, -0.2814, 0.1977,  0.2702,  0.2084, 0.0485,
                                     -0.9856, 0.0000,  -0.2562, -0.0890, 0.8195, -0.2948};
constexpr double kCoefWithCbUnrefined[] = {-1.3235, 3.1992,  1.8872,  0.0000,  0.0000, 0.0000,
                                           -0.5218, -0.9479, -0.4904, 0.0000,  0.0000, 0.0000,
                                           0.0000,  0.0000,  -0.8630, -0.0422, 1.5768, -0.6579};
constexpr double kCoefWithoutCbUnrefined[] = {0.4071, 3.0837,  0.2136,  0.0000,  0.0000, 0.0000,
                                              0.4422, -0.9177, -0.8783, 0.0000,  0.0000, 0.0000,
                                              0.0000, 0.0000,  -0.4963, -2.9869, 0.3627, 0.2136};

// Each model's value against the share of residues right on the same lists, increasing: the
// model's value is mapped through its table (linearly between knots) so that it says what share
// is right.
constexpr double kKnotsWithCb[][2] = {{0.3402, 0.3500}, {0.6574, 0.6333}, {0.8306, 0.8167},
                                      {0.9271, 0.9167}, {0.9712, 0.9667}, {0.9900, 0.9958},
                                      {0.9970, 1.0000}};
constexpr double kKnotsWithoutCb[][2] = {{0.0700, 0.0167}, {0.1011, 0.0917}, {0.1434, 0.1167},
                                         {0.1881, 0.1833}, {0.2783, 0.3250}, {0.4230, 0.3833},
                                         {0.5323, 0.4333}, {0.6285, 0.5500}, {0.7172, 0.8500},
                                         {0.8648, 0.9333}, {0.9349, 0.9500}, {0.9598, 0.9655}};
constexpr double kKnotsWithCbUnrefined[][2] = {
    {0.0796, 0.0667}, {0.1133, 0.1500}, {0.1880, 0.1750}, {0.2923, 0.3333},
    {0.4189, 0.3917}, {0.5509, 0.4500}, {0.6551, 0.6167}, {0.7611, 0.8000},
    {0.8260, 0.8500}, {0.8885, 0.9083}, {0.9667, 0.9833}, {0.9913, 1.0000}};
constexpr double kKnotsWithoutCbUnrefined[][2] = {
    {0.0353, 0.0000}, {0.0485, 0.0292}, {0.0702, 0.1250}, {0.1271, 0.1417}, {0.5476, 0.6316}};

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
  // One link alone (a chain end, a neighbour without record) does not place a residue; without
  // CB shifts neither does a short stretch, which CA and C alone let sit elsewhere as well.
  if (e.links < 2 || (!consensus.cb_links && e.stretch < kLongStretchWithoutCb)) return false;
  // A residue the refinement cannot tell from another record is never sure.
  if (e.margin >= 0 && e.margin < kTieMargin) return false;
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
      {0.00, 0.50, 480, 0.261, 0.250}, {0.50, 0.70, 129, 0.592, 0.550},
      {0.70, 0.80, 61, 0.755, 0.623},  {0.80, 0.90, 132, 0.860, 0.765},
      {0.90, 0.95, 113, 0.933, 0.912}, {0.95, 0.98, 216, 0.965, 0.972},
      {0.98, 1.00, 1009, 0.998, 0.995}};
  return bins;
}

std::string frequency_text(std::int32_t count, int nrun) {
  return two_decimal_text((200LL * count + nrun) / (2LL * nrun));
}

}  // namespace xpassign
