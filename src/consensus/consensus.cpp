#include "consensus/consensus.h"

#include <algorithm>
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

// The logistic model of dev/confidence/fit.py, fitted to simulated lists (docs/confidence.md):
// the agreement of the runs, the share of the residue's links that do not fit, no links at all,
// other records fitting as well, and the refinement's margin (a tie, then its rise to 2 and 6).
constexpr double kCoef[] = {-2.5518, 4.2618, 0.7904, -0.9649, -1.5760,
                            -0.4254, 0.3012, -0.0322, 0.5972, 0.6408};

// The model's value against the share of residues right, per bin of the same lists, increasing:
// the model's value is mapped through this table (linearly between knots) so that it says what
// share is right.
constexpr double kKnots[][2] = {{0.1068, 0.1222}, {0.3031, 0.3103}, {0.4706, 0.4634},
                                {0.6253, 0.5698}, {0.7445, 0.6275}, {0.8418, 0.8132},
                                {0.9140, 0.8854}, {0.9555, 0.9704}, {0.9798, 0.9916},
                                {0.9920, 1.0000}};

double through_knots(double p) {
  const auto n = std::size(kKnots);
  if (p <= kKnots[0][0]) return kKnots[0][1] * p / kKnots[0][0];
  for (std::size_t j = 1; j < n; ++j) {
    if (p <= kKnots[j][0]) {
      const double t = (p - kKnots[j - 1][0]) / (kKnots[j][0] - kKnots[j - 1][0]);
      return kKnots[j - 1][1] + t * (kKnots[j][1] - kKnots[j - 1][1]);
    }
  }
  const double* last = kKnots[n - 1];
  return last[1] + (1 - last[1]) * (p - last[0]) / (1 - last[0]);
}

double logistic_confidence(double agree, const Evidence& e) {
  const bool has = e.margin >= 0;
  const double m = has ? std::min(e.margin, 50.0) : 0;
  const double x[] = {1.0,
                      agree,
                      agree >= 0.999 ? 1.0 : 0.0,
                      e.links > 0 ? static_cast<double>(e.bad) / e.links : 0.0,
                      e.links == 0 ? 1.0 : 0.0,
                      e.alternatives > 0 ? 1.0 : 0.0,
                      has && m < 0.5 ? 1.0 : 0.0,
                      has ? std::min(m, 2.0) : 0.0,
                      has ? std::clamp(m - 2.0, 0.0, 4.0) : 0.0,
                      has ? 0.0 : 1.0};
  double z = 0;
  for (std::size_t j = 0; j < std::size(x); ++j) z += kCoef[j] * x[j];
  return through_knots(1.0 / (1.0 + std::exp(-z)));
}

}  // namespace

double confidence(const Consensus& consensus, int i) {
  const double agree = agreement(consensus, i);
  if (consensus.evidence.empty()) return agree;
  const Evidence& e = consensus.evidence[static_cast<std::size_t>(i)];
  const double c = logistic_confidence(agree, e);
  if (consensus.cb_links || e.stretch >= kDecidedStretchWithoutCb) return c;
  // Without CB shifts, runs and refinement agree on short stretches that are placed wrongly as a
  // whole: on the benchmark's lists without CB, about half of those the model gives 0.8 to 0.99
  // are right, and 84% of those it gives 1.
  return c * (c >= 0.995 ? 0.85 : 0.6);
}

bool decided(const Consensus& consensus, int i) {
  if (consensus.evidence.empty()) return true;
  const Evidence& e = consensus.evidence[static_cast<std::size_t>(i)];
  // One link alone (a chain end, a neighbour without record) does not place a residue.
  if (e.links < 2) return false;
  if (!consensus.cb_links && e.stretch < kDecidedStretchWithoutCb) return false;
  if (e.raw_agree >= 0 && e.raw_agree < kDecidedRawAgree) return false;
  if (e.margin >= 0) return e.margin >= kDecidedMargin;
  return e.bad == 0 && e.alternatives == 0 && e.stretch >= kDecidedStretch;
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

std::string frequency_text(std::int32_t count, int nrun) {
  return two_decimal_text((200LL * count + nrun) / (2LL * nrun));
}

}  // namespace xpassign
