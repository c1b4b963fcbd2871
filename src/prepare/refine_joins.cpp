#include "prepare/refine_joins.h"

#include <algorithm>
#include <cmath>

#include "prepare/classify.h"

namespace xpassign::prepare {

using peaks::PeakList;

namespace {

// Weight of a peak's squared distance from its root (in windows) against the fit of carbons.
constexpr double kDistanceWeight = 2.0;
// A move must gain at least this much, so that near ties stay as the joins left them.
constexpr double kMinGain = 1.0;
constexpr int kPasses = 2;

struct Refiner {
  const std::vector<PeakList>& lists;
  const std::vector<Root>& roots;
  Window w;
  double wc;
  const PeakTraits& traits;
  std::vector<peaks::Experiment> experiments;  // the 3D experiments of the lists
  Joined& j;
  std::vector<double> cost;  // per root, of its current peaks

  double distance(PeakRef p, int r) const {
    const Axes axes = axes_of(lists[p.list]);
    const double dh = (coordinate(lists[p.list], p.peak, axes.h) - roots[r].h) / w.h;
    const double dn = (coordinate(lists[p.list], p.peak, axes.n) - roots[r].n) / w.n;
    return dh * dh + dn * dn;
  }
  double cost_of(const std::vector<PeakRef>& peaks, int r) const {
    double c = root_cost(lists, traits, peaks, wc, experiments);
    for (PeakRef p : peaks) c += kDistanceWeight * distance(p, r);
    return c;
  }
  static std::vector<PeakRef> without(std::vector<PeakRef> v, PeakRef p) {
    v.erase(std::find(v.begin(), v.end(), p));
    return v;
  }
  static std::vector<PeakRef> with(std::vector<PeakRef> v, PeakRef p) {
    v.push_back(p);
    return v;
  }
  // The best of moving p from a to b, or exchanging it for a peak of its list at b.
  void settle(PeakRef p, int a, int b) {
    const double before = cost[a] + cost[b];
    std::vector<PeakRef> best_a, best_b;
    double best = before - kMinGain, best_ca = 0, best_cb = 0;
    auto consider = [&](std::vector<PeakRef> na, std::vector<PeakRef> nb) {
      const double ca = cost_of(na, a), cb = cost_of(nb, b);
      if (ca + cb < best) best = ca + cb, best_ca = ca, best_cb = cb, best_a = na, best_b = nb;
    };
    consider(without(j.per_root[a], p), with(j.per_root[b], p));
    for (PeakRef q : j.per_root[b])
      if (q.list == p.list)
        consider(with(without(j.per_root[a], p), q), with(without(j.per_root[b], q), p));
    if (best_a.empty() && best_b.empty()) return;
    j.per_root[a] = std::move(best_a), j.per_root[b] = std::move(best_b);
    cost[a] = best_ca, cost[b] = best_cb;
  }
};

}  // namespace

void refine_joins(const std::vector<PeakList>& lists, const std::vector<Root>& roots, Window w,
                  double wc, const PeakTraits& traits, Joined& j) {
  Refiner f{lists, roots, w, wc, traits, {}, j, {}};
  for (const PeakList& list : lists)
    if (is_3d(list) && std::find(f.experiments.begin(), f.experiments.end(), list.experiment) ==
                           f.experiments.end())
      f.experiments.push_back(list.experiment);
  f.cost.assign(roots.size(), NAN);
  auto cost_at = [&](int r) {
    if (std::isnan(f.cost[r])) f.cost[r] = f.cost_of(j.per_root[r], r);
    return f.cost[r];
  };
  for (int pass = 0; pass < kPasses; ++pass)
    for (const Ambiguity& amb : j.ambiguous) {
      int a = amb.root, b = amb.other;
      auto holds = [&](int r) {
        const auto& v = j.per_root[r];
        return std::find(v.begin(), v.end(), amb.peak) != v.end();
      };
      if (!holds(a)) std::swap(a, b);
      if (!holds(a)) continue;
      cost_at(a), cost_at(b);
      f.settle(amb.peak, a, b);
    }
  for (Ambiguity& amb : j.ambiguous) {  // the root that holds the peak in the end
    const auto& v = j.per_root[amb.root];
    if (std::find(v.begin(), v.end(), amb.peak) == v.end()) std::swap(amb.root, amb.other);
  }
}

}  // namespace xpassign::prepare
