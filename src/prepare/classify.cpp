#include "prepare/classify.h"

#include <algorithm>
#include <cmath>

#include "prepare/residue_types.h"
#include "prepare/role_choice.h"

namespace xpassign::prepare {

using peaks::Experiment;
using peaks::PeakList;

// The sign of the CB peaks of an HNCACB: that of most peaks below 36 ppm, where only CB lie;
// 0 when the list has no sign to go by.
int cb_sign_of(const PeakList& list) {
  const Axes axes = axes_of(list);
  int positive = 0, negative = 0;
  bool any_negative = false;
  for (int p = 0; p < static_cast<int>(list.peaks.size()); ++p) {
    const double height = intensity(list, p);
    if (std::isnan(height) || height == 0.0) continue;
    any_negative = any_negative || height < 0.0;
    if (coordinate(list, p, axes.c) < 36.0) (height > 0.0 ? positive : negative)++;
  }
  if (!any_negative || positive + negative < 3) return 0;
  if (negative >= 2 * positive) return -1;
  if (positive >= 2 * negative) return 1;
  return 0;
}

namespace {

// Peaks at a carbon far more strips share than the peaks around it (a ridge of the spectrum: a
// solvent or t1-noise line): at least 6 peaks, 4 % of the list's strips, within 0.08 ppm, and 4
// times the density of the 3 ppm around.
std::vector<char> ridge_peaks(const PeakList& list) {
  std::vector<char> ridge(list.peaks.size(), 0);
  const int c_axis = axes_of(list).c;
  if (!is_3d(list) || c_axis < 0) return ridge;
  std::vector<double> sorted;
  for (int p = 0; p < static_cast<int>(list.peaks.size()); ++p)
    if (!std::isnan(coordinate(list, p, c_axis))) sorted.push_back(coordinate(list, p, c_axis));
  std::sort(sorted.begin(), sorted.end());
  auto within = [&](double c, double half) {
    return static_cast<double>(std::upper_bound(sorted.begin(), sorted.end(), c + half) -
                               std::lower_bound(sorted.begin(), sorted.end(), c - half));
  };
  const double strips = static_cast<double>(list.peaks.size()) / peaks_per_residue(list.experiment);
  for (int p = 0; p < static_cast<int>(list.peaks.size()); ++p) {
    const double c = coordinate(list, p, c_axis);
    if (std::isnan(c)) continue;
    const double narrow = within(c, 0.08), wide = within(c, 1.5);
    const double expected = (wide - narrow) * 0.16 / 2.84;
    ridge[p] = narrow >= std::max(8.0, 0.06 * strips) && narrow >= 5.0 * std::max(1.0, expected);
  }
  return ridge;
}

}  // namespace

PeakTraits peak_traits(const std::vector<PeakList>& lists) {
  PeakTraits t;
  for (const PeakList& list : lists) {
    t.cb_sign.push_back(list.experiment == Experiment::Hncacb ? cb_sign_of(list) : 0);
    t.on_ridge.push_back(ridge_peaks(list));
  }
  return t;
}

namespace {

// A joined peak on its way through classification.
struct Candidate {
  PeakRef ref;
  double shift;
  double height;
  int atom = -1;       // the atom it gave; -1 while untaken
  double doubt = 0.0;  // what giving it an atom costs: an artefact's marks
};

// A candidate as the role choice weighs it.
RolePeak role_peak(const PeakTraits& traits, const Candidate& c, Experiment e) {
  const int sign = e == Experiment::Hncacb ? traits.cb_sign[c.ref.list] : 0;
  return {c.shift, c.height, sign == 0 || c.height == 0.0 ? 0 : (c.height * sign > 0 ? 1 : -1),
          c.doubt};
}

using Accept = bool (*)(const Candidate&);

// A CA this low is a glycine's, and a glycine has no CB: a CB-like peak then belongs elsewhere.
bool glycine_like(double ca) {
  return ca <= 48.0;
}

// Classifies the peaks of one root, experiment by experiment, each against the atoms known
// from the experiments before it.
struct RootClassifier {
  const PeakTraits& traits;
  double wc;  // carbon agreement window
  std::array<std::vector<Candidate>, 7> by_exp{};

  std::vector<Candidate>& of(Experiment e) { return by_exp[static_cast<int>(e)]; }

  double known(int atom) const {
    double sum = 0.0;
    int count = 0;
    for (const auto& cands : by_exp)
      for (const Candidate& c : cands)
        if (c.atom == atom) sum += c.shift, ++count;
    return count ? sum / count : NAN;
  }
  static bool gives(const std::vector<Candidate>& cands, int atom) {
    return std::any_of(cands.begin(), cands.end(),
                       [&](const Candidate& c) { return c.atom == atom; });
  }
  // The untaken candidate nearest to x within the window; null when none.
  Candidate* nearest(std::vector<Candidate>& cands, double x, Accept accept) {
    Candidate* best = nullptr;
    for (Candidate& c : cands) {
      if (c.atom >= 0 || std::isnan(x) || std::fabs(c.shift - x) > wc) continue;
      if (accept && !accept(c)) continue;
      if (!best || std::fabs(c.shift - x) < std::fabs(best->shift - x)) best = &c;
    }
    return best;
  }
  static Candidate* strongest(std::vector<Candidate>& cands, Accept accept) {
    for (Candidate& c : cands)  // sorted by strength
      if (c.atom < 0 && (!accept || accept(c))) return &c;
    return nullptr;
  }
  // The peak nearest the reference -> `matched`; then the strongest rest -> `first` and the next
  // -> `second`, each unless this experiment gave that atom already.
  void split(std::vector<Candidate>& cands, double reference, int matched, int first, int second,
             Accept accept = nullptr) {
    if (Candidate* c = nearest(cands, reference, accept)) c->atom = matched;
    for (int atom : {first, second})
      if (atom >= 0 && !gives(cands, atom))
        if (Candidate* c = strongest(cands, accept)) c->atom = atom;
  }

  void choose(Experiment e, const std::vector<int>& atoms,
              const std::array<std::vector<double>, kAtomCount>& reference);
  std::array<std::vector<double>, kAtomCount> references() const;
  void classify_hnca();
  void classify_cbcaconh();
  void drop_weak_lone_cb(std::vector<Candidate>& peaks);
  void classify_hncacb();
  void classify_carbonyls();
};

// The atoms of one experiment's peaks, chosen together (see choose_roles).
void RootClassifier::choose(Experiment e, const std::vector<int>& atoms,
                            const std::array<std::vector<double>, kAtomCount>& reference) {
  auto& cands = of(e);
  RoleProblem problem{{}, atoms, reference, wc};
  for (const Candidate& c : cands) problem.peaks.push_back(role_peak(traits, c, e));
  const std::vector<int> atom_of = choose_roles(problem);
  for (std::size_t i = 0; i < cands.size(); ++i) cands[i].atom = atom_of[i];
}

// The references an experiment's atoms are weighed against: what the others gave so far.
std::array<std::vector<double>, kAtomCount> RootClassifier::references() const {
  std::array<std::vector<double>, kAtomCount> reference;
  for (int atom = kCA; atom < kAtomCount; ++atom)
    if (!std::isnan(known(atom))) reference[atom] = {known(atom)};
  return reference;
}

// CA(i-1) is the peak the HN(CO)CA (or the CBCA(CO)NH) also shows; the rest is CA(i), the
// residue's own peak being the stronger.
void RootClassifier::classify_hnca() {
  if (Candidate* c = strongest(of(Experiment::Hncoca), nullptr)) c->atom = kCAm1;
  auto reference = references();
  if (reference[kCAm1].empty())
    for (const Candidate& c : of(Experiment::Cbcaconh)) reference[kCAm1].push_back(c.shift);
  choose(Experiment::Hnca, {kCA, kCAm1}, reference);
}

// CA(i-1) and CB(i-1) show about alike in a CBCA(CO)NH: a CB(i-1) far weaker than the strip's
// strongest peak that the HNCACB does not show either is an artefact's, not the residue's.
constexpr double kWeakShareAlike = 0.3;

void RootClassifier::drop_weak_lone_cb(std::vector<Candidate>& peaks) {
  const double top = peaks.empty() ? 0.0 : std::fabs(peaks.front().height);
  for (Candidate& c : peaks) {
    if (c.atom != kCBm1 || std::fabs(c.height) >= kWeakShareAlike * top) continue;
    const auto& hncacb = of(Experiment::Hncacb);
    if (std::none_of(hncacb.begin(), hncacb.end(),
                     [&](const Candidate& h) { return std::fabs(h.shift - c.shift) <= wc; }))
      c.atom = -1;
  }
}

void RootClassifier::classify_cbcaconh() {
  auto& peaks = of(Experiment::Cbcaconh);
  const double ca = known(kCAm1);
  if (!std::isnan(ca)) {
    split(peaks, ca, kCAm1, glycine_like(ca) ? -1 : kCBm1, -1);
    drop_weak_lone_cb(peaks);
    return;
  }
  Candidate* a = strongest(peaks, nullptr);
  if (!a) return;
  a->atom = kCA;  // held while the next strongest is found
  Candidate* b = strongest(peaks, nullptr);
  a->atom = -1;
  // Which is the CA: the one at a CA-signed HNCACB peak, else the one the statistics favour.
  auto ca_signed = [&](const Candidate& c) {
    for (const Candidate& h : of(Experiment::Hncacb)) {
      const int sign = traits.cb_sign[h.ref.list];
      if (sign != 0 && std::fabs(h.shift - c.shift) <= wc && h.height * sign < 0.0) return true;
    }
    return false;
  };
  bool a_is_ca;
  if (b && ca_signed(*a) != ca_signed(*b)) {
    a_is_ca = ca_signed(*a);
  } else if (b) {
    a_is_ca =
        best_fit_score({a->shift, b->shift, NAN}) >= best_fit_score({b->shift, a->shift, NAN});
  } else {
    a_is_ca = best_fit_score({a->shift, NAN, NAN}) >= best_fit_score({NAN, a->shift, NAN});
  }
  a->atom = a_is_ca ? kCAm1 : kCBm1;
  if (b && !(a_is_ca && glycine_like(a->shift))) b->atom = a_is_ca ? kCBm1 : kCAm1;
}

// CA and CB by sign (a glycine's CA has the CB sign), own and previous by the atoms the other
// experiments gave and by strength.
void RootClassifier::classify_hncacb() {
  choose(Experiment::Hncacb, {kCA, kCB, kCAm1, kCBm1}, references());
}

void RootClassifier::classify_carbonyls() {
  if (Candidate* c = strongest(of(Experiment::Hnco), nullptr)) c->atom = kCm1;
  auto& hncaco = of(Experiment::Hncaco);
  const double c_prev = known(kCm1);
  split(hncaco, c_prev, kCm1, kC, std::isnan(c_prev) ? kCm1 : -1);
}

// Marks of an artefact: a carbon many strips share (a ridge), a peak far weaker than its strip's
// strongest in the same spectrum (the weakest true peaks, CB(i-1) of an HNCACB, are about a tenth).
constexpr double kRidgeDoubt = 2.5;
constexpr double kWeakShare = 0.12, kWeakDoubt = 3.0;

double doubt_of(const PeakTraits& traits, const Candidate& c, double strongest) {
  double doubt = 0.0;
  const auto& ridge = c.ref.list < static_cast<int>(traits.on_ridge.size())
                          ? traits.on_ridge[c.ref.list]
                          : std::vector<char>{};
  if (c.ref.peak < static_cast<int>(ridge.size()) && ridge[c.ref.peak]) doubt += kRidgeDoubt;
  const double size = std::fabs(c.height), top = std::fabs(strongest);
  if (size > 0.0 && top > 0.0)
    doubt += kWeakDoubt * std::max(0.0, std::log(kWeakShare * top / size));
  return doubt;
}

// The atoms each experiment shows at a root (the residue's own and the one before).
std::vector<int> atoms_shown(Experiment e) {
  switch (e) {
    case Experiment::Hnca:
      return {kCA, kCAm1};
    case Experiment::Hncacb:
      return {kCA, kCB, kCAm1, kCBm1};
    case Experiment::Cbcaconh:
      return {kCAm1, kCBm1};
    case Experiment::Hncoca:
      return {kCAm1};
    case Experiment::Hnco:
      return {kCm1};
    case Experiment::Hncaco:
      return {kC, kCm1};
    default:
      return {};
  }
}

// The peaks of one root classified.
RootClassifier classified(const std::vector<PeakList>& lists, const PeakTraits& traits,
                          const std::vector<PeakRef>& joined, double wc) {
  RootClassifier k{traits, wc};
  for (PeakRef ref : joined) {
    const PeakList& list = lists[ref.list];
    const double height = intensity(list, ref.peak);
    k.by_exp[static_cast<int>(list.experiment)].push_back(
        {ref, coordinate(list, ref.peak, axes_of(list).c), std::isnan(height) ? 0.0 : height});
  }
  for (auto& cands : k.by_exp) {
    std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
      return std::fabs(a.height) > std::fabs(b.height);
    });
    for (Candidate& c : cands) c.doubt = doubt_of(traits, c, cands.front().height);
  }
  k.classify_hnca();
  k.classify_cbcaconh();
  k.classify_hncacb();
  k.classify_carbonyls();
  return k;
}

}  // namespace

double root_cost(const std::vector<PeakList>& lists, const PeakTraits& traits,
                 const std::vector<PeakRef>& joined, double wc,
                 const std::vector<Experiment>& experiments) {
  const RootClassifier k = classified(lists, traits, joined, wc);
  double cost = 0.0;
  for (Experiment e : experiments) {
    const auto& cands = k.by_exp[static_cast<int>(e)];
    RoleProblem problem{{}, atoms_shown(e), {}, wc};
    for (int x = 0; x < static_cast<int>(k.by_exp.size()); ++x)
      if (x != static_cast<int>(e))
        for (const Candidate& c : k.by_exp[x])
          if (c.atom >= 0) problem.reference[c.atom].push_back(c.shift);
    std::vector<int> atom_of;
    for (const Candidate& c : cands) {
      problem.peaks.push_back(role_peak(k.traits, c, e));
      atom_of.push_back(c.atom);
    }
    cost += role_cost(problem, atom_of);
  }
  return cost;
}

SpinSystem classify_root(const std::vector<PeakList>& lists, const PeakTraits& traits,
                         const std::vector<PeakRef>& joined, double wc,
                         std::vector<PeakRef>& surplus, std::vector<double>& differences) {
  const RootClassifier k = classified(lists, traits, joined, wc);
  SpinSystem s;
  s.value.fill(NAN);
  for (int atom = kCA; atom < kAtomCount; ++atom) s.value[atom] = k.known(atom);
  std::array<std::vector<double>, kAtomCount> shifts;
  for (const auto& cands : k.by_exp)
    for (const Candidate& c : cands) {
      if (c.atom < 0) {
        surplus.push_back(c.ref);
        continue;
      }
      s.members.push_back({c.ref, c.atom});
      s.count[c.atom]++;
      for (double other : shifts[c.atom]) differences.push_back(c.shift - other);
      shifts[c.atom].push_back(c.shift);
    }
  return s;
}

// The amide H and N of a spin system: the mean over its root and every peak that went into it.
void set_amide(const std::vector<PeakList>& lists, const Root& root, SpinSystem& s) {
  double h = 0.0, n = 0.0;
  int count = 0;
  if (!root.from_3d && !is_3d(lists[root.ref.list])) h += root.h, n += root.n, ++count;
  for (const Member& m : s.members) {
    const Axes axes = axes_of(lists[m.ref.list]);
    h += coordinate(lists[m.ref.list], m.ref.peak, axes.h);
    n += coordinate(lists[m.ref.list], m.ref.peak, axes.n);
    ++count;
  }
  s.value[kH] = h / count;
  s.value[kN] = n / count;
}

}  // namespace xpassign::prepare
