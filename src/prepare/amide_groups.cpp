#include "prepare/amide_groups.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "prepare/min_cost.h"
#include "prepare/tolerances.h"

namespace xpassign::prepare {

using peaks::Experiment;
using peaks::PeakList;

namespace {

// The peaks of one amide in one spectrum: their H and N scatter much less than the offset
// between spectra, so they are joined to a root as one.
struct PeakGroup {
  std::vector<int> peaks;  // strongest first
  double h = 0, n = 0;     // mean position
  std::vector<double> carbons;
};

// Peaks within this share of the windows of the group's strongest peak are one amide's: at most
// the wide share, at least the narrow one (peaks copied from the HSQC do not scatter at all).
constexpr double kWideShare = 0.7, kNarrowShare = 0.15;
constexpr double kFewShare = 0.25;

// Groups a list's peaks that carry H, N and a carbon: each peak, strongest first, joins the
// nearest group with room within `share` of the windows of its first peak, else starts a group.
std::vector<PeakGroup> group_list(const PeakList& list, Window w, double share,
                                  std::vector<int>& invalid) {
  const Axes axes = axes_of(list);
  const std::size_t room = static_cast<std::size_t>(peaks_per_residue(list.experiment));
  const Window tight = {w.h * share, w.n * share};
  std::vector<PeakGroup> groups;
  std::vector<std::array<double, 2>> seed;
  for (int p : by_strength(list, all_peaks(list))) {
    const double h = coordinate(list, p, axes.h), n = coordinate(list, p, axes.n);
    if (std::isnan(h) || std::isnan(n) || std::isnan(coordinate(list, p, axes.c))) {
      invalid.push_back(p);
      continue;
    }
    int best = -1;
    double best_d = INFINITY;
    for (int k = 0; k < static_cast<int>(groups.size()); ++k) {
      const double dh = (seed[k][0] - h) / tight.h, dn = (seed[k][1] - n) / tight.n;
      if (groups[k].peaks.size() >= room || std::fabs(dh) > 1.0 || std::fabs(dn) > 1.0) continue;
      if (dh * dh + dn * dn < best_d) best = k, best_d = dh * dh + dn * dn;
    }
    if (best < 0) {
      best = static_cast<int>(groups.size());
      groups.emplace_back();
      seed.push_back({h, n});
    }
    PeakGroup& group = groups[best];
    const double k = static_cast<double>(group.peaks.size());
    group.h = (group.h * k + h) / (k + 1), group.n = (group.n * k + n) / (k + 1);
    group.peaks.push_back(p);
    group.carbons.push_back(coordinate(list, p, axes.c));
  }
  return groups;
}

// The spread of one amide's peaks in this list (in windows), from their scatter around their
// group's mean when grouped within the wide share; one amide's peaks are then grouped within 2.5
// standard deviations of the difference of two of them.
constexpr double kShareOfSd = 2.5 * kSqrt2;
double strip_sd(const PeakList& list, const std::vector<PeakGroup>& groups, Window w) {
  const Axes axes = axes_of(list);
  std::vector<double> dh, dn;
  for (const PeakGroup& g : groups) {
    if (g.peaks.size() < 2) continue;
    const double k = static_cast<double>(g.peaks.size()), unbias = std::sqrt(k / (k - 1.0));
    for (int p : g.peaks) {
      dh.push_back((coordinate(list, p, axes.h) - g.h) / w.h * unbias);
      dn.push_back((coordinate(list, p, axes.n) - g.n) / w.n * unbias);
    }
  }
  if (dh.size() < 10) return NAN;
  return std::max(robust_sd(dh), robust_sd(dn));
}

// A list with too few groups of several peaks to measure their scatter (an HN(CO)CA shows one
// peak a residue) is grouped within a quarter of the windows, and its spread taken as the widest.
std::vector<PeakGroup> group_list(const PeakList& list, Window w, std::vector<int>& invalid,
                                  double& sd) {
  std::vector<int> ignored;
  sd = strip_sd(list, group_list(list, w, kWideShare, ignored), w);
  const double share =
      std::isnan(sd) ? kFewShare : std::clamp(kShareOfSd * sd, kNarrowShare, kWideShare);
  if (std::isnan(sd)) sd = kWideShare / kShareOfSd;
  return group_list(list, w, share, invalid);
}

// A group may join a root within the window (or, near none and with stragglers, within a window
// this much wider: a tight window keeps neighbours apart, the wider one still takes a straggler).
constexpr double kReachBeyond = 1.6;
// Cost of leaving a group without root; above any allowed join, so that as many groups join as
// can, at the least total squared distance.
constexpr double kUnjoinedCost = 8.0;
// Components larger than this are joined nearest first (the exact assignment grows cubically).
constexpr std::size_t kMaxExact = 400;

struct Edge {
  double cost;
  int group, root;
};

// Candidate joins of a list's groups: (normalised squared distance, group, root).
// How far a group's carbons disagree with those the root shows already (0 all found, 1 none); a
// root showing no carbon of the group's kind tells nothing (one half).
double carbon_disagreement(const PeakGroup& group, const std::vector<double>& at_root, double wc) {
  int found = 0, comparable = 0;
  for (double c : group.carbons) {
    bool kind = false, near = false;
    for (double x : at_root) {
      kind = kind || (x > 100.0) == (c > 100.0);
      near = near || std::fabs(x - c) <= wc;
    }
    comparable += kind;
    found += near;
  }
  if (comparable == 0) return 0.5;
  return 1.0 - static_cast<double>(found) / static_cast<double>(group.carbons.size());
}

// Weight of the carbon disagreement against the normalised squared H/N distance.
constexpr double kCarbonWeight = 1.0;

// The roots each group may join.
std::vector<std::vector<int>> reachable(const std::vector<PeakGroup>& groups,
                                        const std::vector<Root>& roots, Window w, bool stragglers) {
  std::vector<std::vector<int>> near(groups.size());
  for (std::size_t k = 0; k < groups.size(); ++k) {
    near[k] = roots_in_reach(roots, groups[k].h, groups[k].n, w);
    if (near[k].empty() && stragglers)
      near[k] =
          roots_in_reach(roots, groups[k].h, groups[k].n, {w.h * kReachBeyond, w.n * kReachBeyond});
  }
  return near;
}

// Candidate joins: (normalised squared distance + carbon disagreement, group, root).
std::vector<Edge> candidate_edges(const std::vector<PeakGroup>& groups,
                                  const std::vector<std::vector<int>>& near,
                                  const std::vector<Root>& roots,
                                  const std::vector<std::vector<double>>& carbons_at, Window w,
                                  double wc) {
  std::vector<Edge> edges;
  for (int k = 0; k < static_cast<int>(groups.size()); ++k)
    for (int r : near[k]) {
      const double dh = (roots[r].h - groups[k].h) / w.h, dn = (roots[r].n - groups[k].n) / w.n;
      const double carbon = kCarbonWeight * carbon_disagreement(groups[k], carbons_at[r], wc);
      edges.push_back({dh * dh + dn * dn + carbon, k, r});
    }
  return edges;
}

// Joins each group to at most one root and each root to at most one group, at the least total
// cost, component by component of the candidate graph; -1 for a group left without root.
std::vector<int> match_groups(int groups, int roots, const std::vector<Edge>& edges) {
  std::vector<int> parent(groups + roots);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (const Edge& e : edges) parent[find(e.group)] = find(groups + e.root);
  std::vector<std::vector<int>> members(groups + roots);  // per component: its edges
  for (int i = 0; i < static_cast<int>(edges.size()); ++i)
    members[find(edges[i].group)].push_back(i);
  std::vector<int> root_of(groups, -1);
  for (const auto& ids : members) {
    if (ids.empty()) continue;
    std::vector<int> gs, rs;
    for (int i : ids) gs.push_back(edges[i].group), rs.push_back(edges[i].root);
    for (auto* v : {&gs, &rs}) {
      std::sort(v->begin(), v->end());
      v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    auto index = [](const std::vector<int>& v, int x) {
      return static_cast<int>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
    };
    if (gs.size() + rs.size() > kMaxExact) {
      std::vector<int> order = ids;
      std::sort(order.begin(), order.end(), [&](int a, int b) {
        return std::tie(edges[a].cost, a) < std::tie(edges[b].cost, b);
      });
      std::vector<bool> taken(rs.size(), false);
      for (int i : order) {
        const int k = edges[i].group, r = index(rs, edges[i].root);
        if (root_of[k] >= 0 || taken[r]) continue;
        root_of[k] = edges[i].root, taken[r] = true;
      }
      continue;
    }
    // Columns: the roots, then one "no root" column per group.
    const std::size_t cols = rs.size() + gs.size();
    std::vector<std::vector<double>> cost(gs.size(), std::vector<double>(cols, 1e9));
    for (std::size_t k = 0; k < gs.size(); ++k) cost[k][rs.size() + k] = kUnjoinedCost;
    for (int i : ids) cost[index(gs, edges[i].group)][index(rs, edges[i].root)] = edges[i].cost;
    const std::vector<int> column = min_cost_assignment(cost);
    for (std::size_t k = 0; k < gs.size(); ++k)
      if (column[k] >= 0 && column[k] < static_cast<int>(rs.size())) root_of[gs[k]] = rs[column[k]];
  }
  return root_of;
}

// The peaks within reach of several roots: the joins weighed again with the whole of both spin
// systems (refine_joins) and listed in the report.
void note_contested(const std::vector<std::pair<PeakRef, std::vector<int>>>& contested, Joined& j) {
  for (const auto& [ref, near] : contested)
    for (int r : near) {
      const auto& at = j.per_root[r];
      if (std::find(at.begin(), at.end(), ref) == at.end()) continue;
      j.ambiguous.push_back({ref, r, r == near[0] ? near[1] : near[0]});
    }
}

// A group left without root near the group a root took (one amide's peaks split in two, or an
// artefact on top of them) joins that root: classification leaves what does not fit over.
void join_split_groups(const std::vector<PeakGroup>& groups,
                       const std::vector<std::vector<int>>& near, const std::vector<int>& group_at,
                       Window w, std::vector<int>& root_of) {
  for (std::size_t k = 0; k < groups.size(); ++k) {
    if (root_of[k] >= 0) continue;
    for (int r : near[k]) {
      const int taken = group_at[r];
      if (taken >= 0 && std::fabs(groups[taken].h - groups[k].h) <= w.h &&
          std::fabs(groups[taken].n - groups[k].n) <= w.n) {
        root_of[k] = r;
        break;
      }
    }
  }
}

// The 3D lists, those of experiments showing most peaks a residue first (their carbons then
// tell the later lists' groups which root is theirs).
std::vector<int> richest_first(const std::vector<PeakList>& lists) {
  std::vector<int> order;
  for (int l = 0; l < static_cast<int>(lists.size()); ++l)
    if (is_3d(lists[l])) order.push_back(l);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return peaks_per_residue(lists[a].experiment) > peaks_per_residue(lists[b].experiment);
  });
  return order;
}

// Each list's peaks are grouped by amide, and the groups joined to the roots one to one at the
// least total distance, so that neither crowding nor a spectrum's offset lets two roots share
// one amide's peaks or one root take two.
struct ListJoin {
  int list = -1;
  std::vector<PeakGroup> groups;
  std::vector<std::vector<int>> near;  // per group: the roots it may join, nearest first
  std::vector<Edge> edges;
  std::vector<int> root_of;  // per group; -1 for none
};

// Joins one list's groups to the roots, given the carbons the roots show in the other lists.
void match_list(const std::vector<Root>& roots, const std::vector<std::vector<double>>& carbons_at,
                Window w, double wc, ListJoin& lj) {
  lj.edges = candidate_edges(lj.groups, lj.near, roots, carbons_at, w, wc);
  lj.root_of =
      match_groups(static_cast<int>(lj.groups.size()), static_cast<int>(roots.size()), lj.edges);
  std::vector<int> group_at(roots.size(), -1);
  for (int k = 0; k < static_cast<int>(lj.groups.size()); ++k)
    if (lj.root_of[k] >= 0) group_at[lj.root_of[k]] = k;
  join_split_groups(lj.groups, lj.near, group_at, w, lj.root_of);
}

// The carbons each root shows in the joined lists other than `except`.
std::vector<std::vector<double>> carbons_at_roots(const std::vector<ListJoin>& joins,
                                                  std::size_t roots, int except) {
  std::vector<std::vector<double>> at(roots);
  for (const ListJoin& lj : joins) {
    if (lj.list == except) continue;
    for (std::size_t k = 0; k < lj.root_of.size(); ++k)
      if (lj.root_of[k] >= 0)
        for (double c : lj.groups[k].carbons) at[lj.root_of[k]].push_back(c);
  }
  return at;
}

// Rounds in which each list's groups are joined again against the carbons all other lists
// then show at the roots.
constexpr int kRounds = 2;

// Each list's peaks are grouped by amide, and the groups joined to the roots one to one at the
// least cost (distance, and carbons the root's other experiments do not show), so that neither
// crowding nor a spectrum's offset lets two roots share one amide's peaks or one root take two.

}  // namespace

Joined join_peaks(const std::vector<PeakList>& lists, const std::vector<Root>& roots, Window w,
                  double wc, bool stragglers) {
  Joined j;
  j.per_root.resize(roots.size());
  j.strip_sd.assign(lists.size(), 0.0);
  std::vector<ListJoin> joins;
  for (int l : richest_first(lists)) {  // the first round: each list against those before it
    ListJoin lj;
    lj.list = l;
    std::vector<int> invalid;
    lj.groups = group_list(lists[l], w, invalid, j.strip_sd[l]);
    for (int p : invalid) j.unjoined.push_back({l, p});
    lj.near = reachable(lj.groups, roots, w, stragglers);
    match_list(roots, carbons_at_roots(joins, roots.size(), -1), w, wc, lj);
    joins.push_back(std::move(lj));
  }
  for (int round = 0; round < kRounds; ++round)
    for (ListJoin& lj : joins)
      match_list(roots, carbons_at_roots(joins, roots.size(), lj.list), w, wc, lj);
  std::vector<std::pair<PeakRef, std::vector<int>>> contested;
  for (const ListJoin& lj : joins) {
    const auto& near = lj.near;
    for (std::size_t k = 0; k < lj.groups.size(); ++k)
      for (int p : lj.groups[k].peaks) {
        const int r = lj.root_of[k];
        if (r < 0) {
          j.unjoined.push_back({lj.list, p});
          continue;
        }
        j.per_root[r].push_back({lj.list, p});
        if (near[k].size() < 2) continue;
        std::vector<int> others = {r};
        for (int o : near[k])
          if (o != r) others.push_back(o);
        contested.push_back({{lj.list, p}, std::move(others)});
      }
  }
  std::sort(contested.begin(), contested.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.list, a.first.peak) < std::tie(b.first.list, b.first.peak);
  });
  note_contested(contested, j);
  return j;
}

}  // namespace xpassign::prepare
