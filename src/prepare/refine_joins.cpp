#include "prepare/refine_joins.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "prepare/classify.h"

namespace xpassign::prepare {

using peaks::PeakList;

namespace {

// Weight of a peak's squared distance from its root (in windows) against the fit of carbons.
constexpr double kDistanceWeight = 2.0;
// A move must gain at least this much, so that near ties stay as the joins left them.
constexpr double kMinGain = 1.0;
constexpr int kPasses = 2;
// One amide's peaks in one spectrum scatter around their strip's mean by the list's own spread
// (measured when the peaks were grouped, never taken below this share of the windows); the
// squared scatter in units of that spread weighs this much.
constexpr double kMinStripSd = 0.06, kStripWeight = 0.5;
// A peak's strip: its list's peaks at the root within this many spreads of it.
constexpr double kStripReach = 3.5;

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
  // An empty root costs nothing: it makes no spin system, so the atoms it lacks are not missing.
  double cost_of(const std::vector<PeakRef>& peaks, int r) const {
    if (peaks.empty()) return 0.0;
    double c = root_cost(lists, traits, peaks, wc, experiments);
    for (PeakRef p : peaks) c += kDistanceWeight * distance(p, r);
    return c + kStripWeight * strip_scatter(peaks);
  }
  double strip_unit(int list) const {
    return std::max(kMinStripSd,
                    list < static_cast<int>(j.strip_sd.size()) ? j.strip_sd[list] : 0.0);
  }
  // How far the peaks of each list at a root lie from their strip's mean, in units of the tight
  // window within which one amide's peaks in one spectrum lie.
  double strip_scatter(const std::vector<PeakRef>& peaks) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
      const PeakList& list = lists[peaks[i].list];
      const Axes axes = axes_of(list);
      double h = 0.0, n = 0.0;
      int count = 0;
      for (PeakRef q : peaks)
        if (q.list == peaks[i].list)
          h += coordinate(list, q.peak, axes.h), n += coordinate(list, q.peak, axes.n), ++count;
      if (count < 2) continue;
      const double unit = strip_unit(peaks[i].list);
      const double dh = (coordinate(list, peaks[i].peak, axes.h) - h / count) / (unit * w.h);
      const double dn = (coordinate(list, peaks[i].peak, axes.n) - n / count) / (unit * w.n);
      sum += dh * dh + dn * dn;
    }
    return sum;
  }
  static std::vector<PeakRef> without(std::vector<PeakRef> v, PeakRef p) {
    v.erase(std::find(v.begin(), v.end(), p));
    return v;
  }
  static std::vector<PeakRef> with(std::vector<PeakRef> v, PeakRef p) {
    v.push_back(p);
    return v;
  }
  std::vector<PeakRef> list_at(int list, int r) const {
    std::vector<PeakRef> v;
    for (PeakRef q : j.per_root[r])
      if (q.list == list) v.push_back(q);
    return v;
  }
  // The peaks of p's list at root r within the tight window of p (p among them).
  std::vector<PeakRef> strip_of(PeakRef p, int r) const {
    const PeakList& list = lists[p.list];
    const Axes axes = axes_of(list);
    const double h = coordinate(list, p.peak, axes.h), n = coordinate(list, p.peak, axes.n);
    std::vector<PeakRef> v;
    for (PeakRef q : list_at(p.list, r))
      if (std::fabs(coordinate(list, q.peak, axes.h) - h) <=
              kStripReach * strip_unit(p.list) * w.h &&
          std::fabs(coordinate(list, q.peak, axes.n) - n) <= kStripReach * strip_unit(p.list) * w.n)
        v.push_back(q);
    return v;
  }
  static std::vector<PeakRef> minus(std::vector<PeakRef> v, const std::vector<PeakRef>& gone) {
    for (PeakRef p : gone) v.erase(std::find(v.begin(), v.end(), p));
    return v;
  }
  static std::vector<PeakRef> plus(std::vector<PeakRef> v, const std::vector<PeakRef>& more) {
    v.insert(v.end(), more.begin(), more.end());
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
    // The peak's whole strip (its list's peaks at a close around it) moved, or exchanged for the
    // list's peaks at b: one amide's peaks in one spectrum go together.
    const std::vector<PeakRef> strip = strip_of(p, a), theirs = list_at(p.list, b);
    if (strip.size() > 1) consider(minus(j.per_root[a], strip), plus(j.per_root[b], strip));
    if (!theirs.empty())
      consider(plus(minus(j.per_root[a], strip), theirs),
               plus(minus(j.per_root[b], theirs), strip));
    if (best_a.empty() && best_b.empty()) return;
    j.per_root[a] = std::move(best_a), j.per_root[b] = std::move(best_b);
    cost[a] = best_ca, cost[b] = best_cb;
    ++j.moved;
  }
};

// Within this many windows a root made of 3D peaks may be a fragment of another root's amide.
constexpr double kFragmentReach = 2.0;

// A root made of 3D peaks near no HSQC peak whose peaks fit a nearby root's better than alone
// (one amide split in two: its peaks at a root fit a residue with what the other holds) joins
// that root. A whole neighbour's spin system does not: merged, its peaks would double the other's.
void merge_fragments(Refiner& f, const std::function<double(int)>& cost_at) {
  const auto& roots = f.roots;
  for (int b = 0; b < static_cast<int>(roots.size()); ++b) {
    if (!roots[b].from_3d || f.j.per_root[b].empty()) continue;
    int best = -1;
    double best_gain = kMinGain, best_cost = 0.0;
    for (int a = 0; a < static_cast<int>(roots.size()); ++a) {
      if (a == b || f.j.per_root[a].empty() ||
          std::fabs(roots[a].h - roots[b].h) > kFragmentReach * f.w.h ||
          std::fabs(roots[a].n - roots[b].n) > kFragmentReach * f.w.n)
        continue;
      std::vector<PeakRef> both = f.j.per_root[a];
      both.insert(both.end(), f.j.per_root[b].begin(), f.j.per_root[b].end());
      const double merged = f.cost_of(both, a);
      const double gain = cost_at(a) + cost_at(b) - merged;
      if (gain > best_gain) best = a, best_gain = gain, best_cost = merged;
    }
    if (best < 0) continue;
    auto& to = f.j.per_root[best];
    to.insert(to.end(), f.j.per_root[b].begin(), f.j.per_root[b].end());
    f.j.per_root[b].clear();
    f.cost[best] = best_cost, f.cost[b] = 0.0;
    ++f.j.merged;
  }
}

}  // namespace

void refine_joins(const std::vector<PeakList>& lists, const std::vector<Root>& roots, Window w,
                  double wc, const PeakTraits& traits, Joined& j) {
  Refiner f{lists, roots, w, wc, traits, {}, j, {}};
  for (const PeakList& list : lists)
    if (is_3d(list) && std::find(f.experiments.begin(), f.experiments.end(), list.experiment) ==
                           f.experiments.end())
      f.experiments.push_back(list.experiment);
  f.cost.assign(roots.size(), NAN);
  const std::function<double(int)> cost_at = [&](int r) {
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
  merge_fragments(f, cost_at);
  for (Ambiguity& amb : j.ambiguous) {  // the root that holds the peak in the end
    const auto& v = j.per_root[amb.root];
    if (std::find(v.begin(), v.end(), amb.peak) == v.end()) std::swap(amb.root, amb.other);
  }
}

}  // namespace xpassign::prepare
