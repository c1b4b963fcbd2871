#include "prepare/role_choice.h"

#include <algorithm>
#include <cmath>

#include "prepare/residue_types.h"

namespace xpassign::prepare {

namespace {

// Only this many of the strongest peaks are weighed; the rest are left over.
constexpr std::size_t kMostPeaks = 8;
// Costs, in the units of a squared distance to a reference in agreement windows.
constexpr double kFarCap = 9.0;     // a peak far from every reference it could agree with
constexpr double kWrongSign = 8.0;  // a CA given by a CB-signed peak, or the reverse
constexpr double kMissing = 2.0;    // an atom the experiment shows left without a peak
// The weaker peaks of the residue before are missed more often than the residue's own.
constexpr double kMissingPrevious = 1.6;
constexpr double kMissingSeen = 4.0;  // the same, though another experiment shows the atom
constexpr double kOthers = 2.0;       // a peak at the shift another experiment gives another atom
constexpr double kLeftOver = 1.5;     // a peak given to no atom
constexpr double kWeakOwn = 3.0;      // per unit of log ratio of a previous peak over an own one
constexpr double kTypeWeight = 0.4;   // per standard deviation off the best-fitting type

bool is_previous(int atom) {
  return atom == kCAm1 || atom == kCBm1 || atom == kCm1;
}
bool is_cb(int atom) {
  return atom == kCB || atom == kCBm1;
}
// A CA this low is a glycine's: its HNCACB peak has the CB sign, and it has no CB.
bool glycine_like(double ca) {
  return ca <= 48.0;
}

struct Search {
  const RoleProblem& p;
  std::size_t n;
  std::vector<int> peak_of;  // per role
  std::vector<int> best;
  double best_cost = INFINITY;

  double shift_of(int atom) const {
    for (std::size_t k = 0; k < p.atoms.size(); ++k)
      if (p.atoms[k] == atom && peak_of[k] >= 0) return p.peaks[peak_of[k]].shift;
    return NAN;
  }
  double height_of(int atom) const {
    for (std::size_t k = 0; k < p.atoms.size(); ++k)
      if (p.atoms[k] == atom && peak_of[k] >= 0) return std::fabs(p.peaks[peak_of[k]].height);
    return NAN;
  }
  // Whether the atom has a peak of this experiment at the shift the others give it: another peak
  // at that shift is then a coincidence of shifts (CA(i) and CA(i-1) alike), not that atom.
  bool explained(int atom) const {
    const double x = shift_of(atom);
    if (std::isnan(x)) return false;
    for (double r : p.reference[atom])
      if (std::fabs(x - r) <= p.wc) return true;
    return false;
  }
  double peak_cost(int atom, const RolePeak& peak) const {
    double cost = peak.doubt;
    const auto& refs = p.reference[atom];
    bool own = false;
    if (!refs.empty()) {
      double d = kFarCap;
      for (double r : refs) d = std::min(d, std::pow((peak.shift - r) / p.wc, 2));
      cost += d;
      own = d <= 1.0;
    }
    for (int other : p.atoms)
      if (!own && other != atom && !explained(other))
        for (double r : p.reference[other])
          if (std::fabs(peak.shift - r) <= p.wc) {
            cost += kOthers;
            own = true;  // counted once
          }
    if (peak.sign > 0 && !is_cb(atom) && !glycine_like(peak.shift)) cost += kWrongSign;
    if (peak.sign < 0 && is_cb(atom)) cost += kWrongSign;
    return cost;
  }
  double total() const {
    double cost = 0.0;
    std::size_t used = 0;
    for (std::size_t k = 0; k < p.atoms.size(); ++k) {
      const int atom = p.atoms[k];
      if (peak_of[k] >= 0) {
        cost += peak_cost(atom, p.peaks[peak_of[k]]);
        ++used;
      } else if (!is_cb(atom) || !glycine_like(shift_of(atom == kCB ? kCA : kCAm1))) {
        cost += !p.reference[atom].empty() ? kMissingSeen
                : is_previous(atom)        ? kMissingPrevious
                                           : kMissing;
      }
    }
    cost += kLeftOver * static_cast<double>(n - used);
    for (int own : {kCA, kCB})
      for (int prev : {kCAm1, kCBm1}) {
        const double a = height_of(own), b = height_of(prev);
        const double margin = own + (kCAm1 - kCA) == prev ? 0.2 : 0.0;  // same kind: stricter
        if (a > 0.0 && b > 0.0) cost += kWeakOwn * std::max(0.0, std::log(b / a) + margin);
      }
    for (auto [ca, cb] : {std::array<int, 2>{kCA, kCB}, std::array<int, 2>{kCAm1, kCBm1}}) {
      const Carbons c{shift_of(ca), shift_of(cb), NAN};
      if (has_any(c)) cost += kTypeWeight * std::min(6.0, -std::min(0.0, best_fit_score(c)));
    }
    return cost;
  }
  void run(std::size_t role, std::vector<bool>& taken) {
    if (role == p.atoms.size()) {
      const double cost = total();
      if (cost < best_cost - 1e-12) best_cost = cost, best = peak_of;
      return;
    }
    peak_of[role] = -1;
    run(role + 1, taken);
    for (std::size_t i = 0; i < n; ++i) {
      if (taken[i]) continue;
      taken[i] = true;
      peak_of[role] = static_cast<int>(i);
      run(role + 1, taken);
      taken[i] = false;
    }
    peak_of[role] = -1;
  }
};

}  // namespace

std::vector<int> choose_roles(const RoleProblem& problem) {
  Search s{problem,
           std::min(problem.peaks.size(), kMostPeaks),
           std::vector<int>(problem.atoms.size(), -1),
           {},
           INFINITY};
  std::vector<bool> taken(s.n, false);
  s.run(0, taken);
  std::vector<int> atom_of(problem.peaks.size(), -1);
  for (std::size_t k = 0; k < problem.atoms.size(); ++k)
    if (s.best[k] >= 0) atom_of[s.best[k]] = problem.atoms[k];
  return atom_of;
}

double role_cost(const RoleProblem& problem, const std::vector<int>& atom_of) {
  Search s{problem, problem.peaks.size(), std::vector<int>(problem.atoms.size(), -1), {}, INFINITY};
  for (std::size_t i = 0; i < atom_of.size() && i < problem.peaks.size(); ++i)
    for (std::size_t k = 0; k < problem.atoms.size(); ++k)
      if (problem.atoms[k] == atom_of[i]) s.peak_of[k] = static_cast<int>(i);
  return s.total();
}

}  // namespace xpassign::prepare
