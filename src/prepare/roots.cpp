#include "prepare/roots.h"

#include <algorithm>
#include <cmath>

namespace xpassign::prepare {

using peaks::Experiment;
using peaks::PeakList;

namespace {

// Roots from the list's peaks: every peak away from the roots made so far starts one; peaks on
// top of one are duplicates (HSQC) or just join it (3D list).
void add_roots(const std::vector<PeakList>& lists, int l, const std::vector<int>& peaks, Window w,
               bool from_3d, Grouping& g) {
  const PeakList& list = lists[l];
  const Axes axes = axes_of(list);
  // One amide's peaks in one 3D list scatter far less than half the window (a whole window
  // would take neighbours' amides in); two HSQC peaks within a tenth are one peak twice.
  const double share = from_3d || is_3d(list) ? 0.5 : 0.1;
  const Window close{w.h * share, w.n * share};
  const std::size_t first = g.roots.size();
  for (int p : by_strength(list, peaks)) {
    const double h = coordinate(list, p, axes.h), n = coordinate(list, p, axes.n);
    if (std::isnan(h) || std::isnan(n)) continue;
    bool near = false;
    for (std::size_t r = first; r < g.roots.size() && !near; ++r)
      near = std::fabs(g.roots[r].h - h) <= close.h && std::fabs(g.roots[r].n - n) <= close.n;
    if (!near) {
      g.roots.push_back({{l, p}, h, n, from_3d});
    } else if (!is_3d(list)) {
      g.duplicates.push_back({l, p});
    }
  }
}

// The 3D list with most distinct amide positions stands in for a missing HSQC.
int richest_3d_list(const std::vector<PeakList>& lists, Window w) {
  int best = -1;
  std::size_t most = 0;
  for (int l = 0; l < static_cast<int>(lists.size()); ++l) {
    if (!is_3d(lists[l])) continue;
    Grouping trial;
    add_roots(lists, l, all_peaks(lists[l]), w, false, trial);
    if (best < 0 || trial.roots.size() > most) best = l, most = trial.roots.size();
  }
  return best;
}

}  // namespace

// Spin systems whose HSQC peak is missing: unjoined 3D peaks of one amide position seen in at
// least two experiments.
void add_roots_from_unjoined(const std::vector<PeakList>& lists, const std::vector<PeakRef>& free,
                             Window w, Grouping& g) {
  std::vector<Root> found;
  std::vector<std::vector<Experiment>> seen;
  std::vector<PeakRef> order = free;
  std::stable_sort(order.begin(), order.end(), [&](PeakRef a, PeakRef b) {
    return strength(lists[a.list], a.peak) > strength(lists[b.list], b.peak);
  });
  for (PeakRef ref : order) {
    const Axes axes = axes_of(lists[ref.list]);
    const double h = coordinate(lists[ref.list], ref.peak, axes.h);
    const double n = coordinate(lists[ref.list], ref.peak, axes.n);
    if (std::isnan(h) || std::isnan(n) || std::isnan(coordinate(lists[ref.list], ref.peak, axes.c)))
      continue;
    const int r = nearest_roots(found, h, n, w)[0];
    if (r < 0) {
      found.push_back({ref, h, n, true});
      seen.push_back({lists[ref.list].experiment});
    } else if (std::find(seen[r].begin(), seen[r].end(), lists[ref.list].experiment) ==
               seen[r].end()) {
      seen[r].push_back(lists[ref.list].experiment);
    }
  }
  for (std::size_t r = 0; r < found.size(); ++r)
    if (seen[r].size() >= 2) g.roots.push_back(found[r]);
}

namespace {

// Where side-chain NH2 groups of asparagine and glutamine lie, from an HSQC peak.
bool side_chain_like(const Root& r) {
  return !r.from_3d && r.n >= 104.0 && r.n <= 118.0 && r.h >= 6.0 && r.h <= 8.2;
}

// Two roots of one 15N whose protons lie 0.3 to 1.3 ppm apart, as an NH2 group's do.
bool nh2_partners(const Root& a, const Root& b, Window w) {
  const double dh = std::fabs(a.h - b.h);
  return std::fabs(a.n - b.n) <= w.n && dh >= 0.3 && dh <= 1.3;
}

// No peak of the residue's own carbons (a side-chain NH2 shows none), or one where the lists
// show three or more (noise on an NH2; a backbone amide shows its CA in the HNCA and its CA and
// CB in the HNCACB).
bool few_own_carbons(const SpinSystem& s, const Grouping& g) {
  const int shown = g.showing[kCA] + g.showing[kCB] + g.showing[kC];
  return s.count[kCA] + s.count[kCB] + s.count[kC] <= (shown >= 3 ? 1 : 0);
}

std::vector<double> carbons_of(const SpinSystem& s) {
  std::vector<double> v;
  for (int a = kCA; a < kAtomCount; ++a)
    if (!std::isnan(s.value[a])) v.push_back(s.value[a]);
  return v;
}

// Moves the spin systems marked gone to the surplus.
void drop_systems(const std::vector<bool>& gone, Grouping& g) {
  std::vector<SpinSystem> kept;
  for (std::size_t i = 0; i < g.systems.size(); ++i) {
    if (!gone[i]) {
      kept.push_back(std::move(g.systems[i]));
      continue;
    }
    for (const Member& m : g.systems[i].members) g.surplus.push_back(m.ref);
  }
  g.systems = std::move(kept);
}

}  // namespace

// Side-chain NH2 groups: two carbon-less roots at one 15N, their protons 0.3 to 1.3 ppm apart.
void find_nh2_pairs(const std::vector<int>& empty, Window w, Grouping& g) {
  std::vector<bool> paired(empty.size(), false);
  for (std::size_t i = 0; i < empty.size(); ++i)
    for (std::size_t j = i + 1; j < empty.size() && !paired[i]; ++j) {
      const Root& a = g.roots[empty[i]];
      const Root& b = g.roots[empty[j]];
      if (paired[j] || !nh2_partners(a, b, w)) continue;
      paired[i] = paired[j] = true;
      g.nh2_pairs.push_back({empty[i], empty[j]});
    }
  for (std::size_t i = 0; i < empty.size(); ++i)
    if (!paired[i]) g.empty_roots.push_back(empty[i]);
}

// Side-chain NH2 groups whose carbons show too (the CB/CG before them in a CBCA(CO)NH, say): two
// roots of one 15N in the side-chain region, protons 0.3 to 1.3 ppm apart, the same carbons at
// both. Two backbone amides are hardly ever alike in all of that.
void remove_nh2_with_carbons(Window w, double wc, Grouping& g) {
  auto covered = [&](const std::vector<double>& a, const std::vector<double>& b) {
    return std::all_of(a.begin(), a.end(), [&](double x) {
      return std::any_of(b.begin(), b.end(), [&](double y) { return std::fabs(x - y) <= wc; });
    });
  };
  std::vector<bool> gone(g.systems.size(), false);
  for (std::size_t i = 0; i < g.systems.size(); ++i)
    for (std::size_t j = i + 1; j < g.systems.size() && !gone[i]; ++j) {
      const Root& a = g.roots[g.systems[i].root];
      const Root& b = g.roots[g.systems[j].root];
      if (gone[j] || !side_chain_like(a) || !side_chain_like(b) || !nh2_partners(a, b, w)) continue;
      const auto ca = carbons_of(g.systems[i]), cb = carbons_of(g.systems[j]);
      if (!covered(ca, cb) || !covered(cb, ca)) continue;
      gone[i] = gone[j] = true;
      g.nh2_pairs.push_back({g.systems[i].root, g.systems[j].root});
    }
  drop_systems(gone, g);
}

void pair_nh2_without_own_carbons(Window w, double wc, Grouping& g) {
  if (g.showing[kCA] == 0 && g.showing[kCB] == 0 && g.showing[kC] == 0) return;
  struct Candidate {
    int root, system;  // system -1: a root without carbons
  };
  std::vector<Candidate> cands;
  for (int i = 0; i < static_cast<int>(g.systems.size()); ++i)
    if (few_own_carbons(g.systems[i], g) && side_chain_like(g.roots[g.systems[i].root]))
      cands.push_back({g.systems[i].root, i});
  for (int r : g.empty_roots)
    if (side_chain_like(g.roots[r])) cands.push_back({r, -1});
  auto shared = [&](const Candidate& a, const Candidate& b) {
    if (a.system < 0 || b.system < 0) return true;
    for (double x : carbons_of(g.systems[a.system]))
      for (double y : carbons_of(g.systems[b.system]))
        if (std::fabs(x - y) <= wc) return true;
    return false;
  };
  std::vector<std::array<std::size_t, 2>> pairs;  // nearest 15N first
  for (std::size_t i = 0; i < cands.size(); ++i)
    for (std::size_t j = i + 1; j < cands.size(); ++j)
      if ((cands[i].system >= 0 || cands[j].system >= 0) &&
          nh2_partners(g.roots[cands[i].root], g.roots[cands[j].root], w) &&
          shared(cands[i], cands[j]))
        pairs.push_back({i, j});
  std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
    auto dn = [&](const auto& p) {
      return std::fabs(g.roots[cands[p[0]].root].n - g.roots[cands[p[1]].root].n);
    };
    return dn(a) < dn(b);
  });
  std::vector<bool> used(cands.size(), false), gone(g.systems.size(), false);
  std::vector<int> paired_empty;
  for (const auto& [i, j] : pairs) {
    if (used[i] || used[j]) continue;
    used[i] = used[j] = true;
    g.nh2_pairs.push_back({cands[i].root, cands[j].root});
    for (const Candidate& c : {cands[i], cands[j]}) {
      if (c.system >= 0) gone[c.system] = true;
      if (c.system < 0) paired_empty.push_back(c.root);
    }
  }
  std::erase_if(g.empty_roots, [&](int r) {
    return std::find(paired_empty.begin(), paired_empty.end(), r) != paired_empty.end();
  });
  // A proton whose partner is missing: its carbons are side-chain ones (an asparagine's CB, a
  // glutamine's CG and CB, all below 42 ppm), where no backbone CA(i-1) lies but a glycine's.
  for (const Candidate& c : cands) {
    if (c.system < 0 || gone[c.system]) continue;
    const auto carbons = carbons_of(g.systems[c.system]);
    if (std::all_of(carbons.begin(), carbons.end(), [](double x) { return x < 42.0; })) {
      gone[c.system] = true;
      g.nh2_lone.push_back(c.root);
    }
  }
  drop_systems(gone, g);
}

namespace {

bool is_copy(double dh, double dn) {
  return std::fabs(dh) < 1e-9 && std::fabs(dn) < 1e-9;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// Offsets this far apart (H, N ppm) count as one when the densest offset is looked for.
constexpr double kModeBox[2] = {0.02, 0.2};

}  // namespace

RootDeviations list_deviations(const std::vector<PeakList>& lists, const std::vector<Root>& roots,
                               int l, std::array<double, 2> offset) {
  RootDeviations d;
  if (!is_3d(lists[l])) return d;
  const Window wide = {0.1, 1.0};
  const Axes axes = axes_of(lists[l]);
  for (int p = 0; p < static_cast<int>(lists[l].peaks.size()); ++p) {
    const double h = coordinate(lists[l], p, axes.h), n = coordinate(lists[l], p, axes.n);
    const auto near = nearest_roots(roots, h - offset[0], n - offset[1], wide);
    if (near[0] < 0 || near[1] >= 0) continue;  // only peaks with one root in reach
    const double dh = h - roots[near[0]].h, dn = n - roots[near[0]].n;
    if (is_copy(dh, dn)) {
      ++d.copied;
      continue;
    }
    d.dh.push_back(dh);
    d.dn.push_back(dn);
  }
  return d;
}

// The densest point of the deviations from the nearest root within a window wider than any
// plausible referencing error, then the median of the deviations near it: crowding and a large
// offset (which make "the only root in reach" the wrong one) do not pull it away.
std::array<double, 2> list_offset(const std::vector<PeakList>& lists,
                                  const std::vector<Root>& roots, int l) {
  if (!is_3d(lists[l])) return {0.0, 0.0};
  const Axes axes = axes_of(lists[l]);
  std::vector<std::array<double, 2>> dev;
  for (int p = 0; p < static_cast<int>(lists[l].peaks.size()); ++p) {
    const double h = coordinate(lists[l], p, axes.h), n = coordinate(lists[l], p, axes.n);
    const int r = nearest_roots(roots, h, n, {0.3, 3.0})[0];
    if (r >= 0) dev.push_back({h - roots[r].h, n - roots[r].n});
  }
  if (dev.size() < 10) return {0.0, 0.0};
  auto near = [&](const std::array<double, 2>& a, const std::array<double, 2>& b, double scale) {
    return std::fabs(a[0] - b[0]) <= kModeBox[0] * scale &&
           std::fabs(a[1] - b[1]) <= kModeBox[1] * scale;
  };
  const std::size_t step = std::max<std::size_t>(1, dev.size() / 400);
  std::array<double, 2> mode = {0.0, 0.0};
  long most = -1;
  for (std::size_t i = 0; i < dev.size(); i += step) {
    const long count =
        std::count_if(dev.begin(), dev.end(), [&](const auto& d) { return near(d, dev[i], 1.0); });
    if (count > most) most = count, mode = dev[i];
  }
  std::vector<double> dh, dn;
  for (const auto& d : dev)
    if (near(d, mode, 2.0)) dh.push_back(d[0]), dn.push_back(d[1]);
  if (dh.size() < 10) return {0.0, 0.0};
  return {median(dh), median(dn)};
}

// The roots from the HSQC, or from the 3D list with most amide positions; false without any.
bool make_roots(const std::vector<PeakList>& lists, Window w, Grouping& g) {
  for (int l = 0; l < static_cast<int>(lists.size()) && g.root_list < 0; ++l)
    if (lists[l].experiment == Experiment::Hsqc && !lists[l].peaks.empty()) g.root_list = l;
  if (g.root_list < 0) g.root_list = richest_3d_list(lists, w);
  if (g.root_list < 0) return false;
  add_roots(lists, g.root_list, all_peaks(lists[g.root_list]), w, false, g);
  return true;
}

// The lists with each 3D list's amide positions moved by its referencing offset onto the roots'.
std::vector<PeakList> referenced(const std::vector<PeakList>& lists, Grouping& g) {
  std::vector<PeakList> moved = lists;
  g.offset.assign(lists.size(), {0.0, 0.0});
  for (int l = 0; l < static_cast<int>(lists.size()); ++l) {
    if (l == g.root_list || !is_3d(lists[l])) continue;
    g.offset[l] = list_offset(lists, g.roots, l);
    const Axes axes = axes_of(lists[l]);
    for (peaks::Peak& p : moved[l].peaks) {
      p.position[axes.h] -= g.offset[l][0];
      p.position[axes.n] -= g.offset[l][1];
    }
  }
  return moved;
}

}  // namespace xpassign::prepare
