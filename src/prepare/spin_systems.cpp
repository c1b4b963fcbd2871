#include "prepare/spin_systems.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "prepare/residue_types.h"

namespace xpassign::prepare {

using peaks::Experiment;
using peaks::PeakList;

const char* atom_name(int atom) {
  static const char* const names[kAtomCount] = {"H", "N", "CA", "CB", "C", "CA-1", "CB-1", "C-1"};
  return atom >= 0 && atom < kAtomCount ? names[atom] : "?";
}

Axes axes_of(const PeakList& list) {
  Axes axes;
  for (int d = 0; d < static_cast<int>(list.nucleus.size()); ++d) {
    int* slot = list.nucleus[d] == peaks::Nucleus::H   ? &axes.h
                : list.nucleus[d] == peaks::Nucleus::N ? &axes.n
                : list.nucleus[d] == peaks::Nucleus::C ? &axes.c
                                                       : nullptr;
    if (slot && *slot < 0) *slot = d;
  }
  return axes;
}

namespace {

constexpr double kSqrt2 = 1.4142135623730951;

double coordinate(const PeakList& list, int peak, int axis) {
  const auto& position = list.peaks[peak].position;
  return axis >= 0 && axis < static_cast<int>(position.size()) ? position[axis] : NAN;
}

double strength(const PeakList& list, int peak) {
  const double height = list.peaks[peak].height;
  return std::isnan(height) ? 0.0 : std::fabs(height);
}

bool is_3d(const PeakList& list) {
  return list.experiment != Experiment::Hsqc && list.experiment != Experiment::Unknown;
}

// The windows within which two amide positions agree.
struct Window {
  double h, n;
};

Window window_of(const Tolerances& tol) {
  return {tol.h * kSqrt2, tol.n * kSqrt2};
}

// Index of the nearest root inside the window, the runner-up inside it (or -1), for (h, n).
std::array<int, 2> nearest_roots(const std::vector<Root>& roots, double h, double n, Window w) {
  std::array<int, 2> best = {-1, -1};
  double d0 = INFINITY, d1 = INFINITY;
  for (int r = 0; r < static_cast<int>(roots.size()); ++r) {
    const double dh = (roots[r].h - h) / w.h, dn = (roots[r].n - n) / w.n;
    if (std::fabs(dh) > 1.0 || std::fabs(dn) > 1.0) continue;
    const double d = dh * dh + dn * dn;
    if (d < d0) {
      best[1] = best[0], d1 = d0;
      best[0] = r, d0 = d;
    } else if (d < d1) {
      best[1] = r, d1 = d;
    }
  }
  return best;
}

// Peaks of one list in order of falling strength (then list order).
std::vector<int> by_strength(const PeakList& list, const std::vector<int>& peaks) {
  std::vector<int> order = peaks;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return strength(list, a) > strength(list, b); });
  return order;
}

// Roots from the list's peaks: every peak away from the roots made so far starts one; peaks on
// top of one are duplicates (HSQC) or just join it (3D list).
void add_roots(const std::vector<PeakList>& lists, int l, const std::vector<int>& peaks, Window w,
               bool from_3d, Grouping& g) {
  const PeakList& list = lists[l];
  const Axes axes = axes_of(list);
  const Window close = from_3d || is_3d(list) ? w : Window{w.h * 0.1, w.n * 0.1};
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

std::vector<int> all_peaks(const PeakList& list) {
  std::vector<int> peaks(list.peaks.size());
  std::iota(peaks.begin(), peaks.end(), 0);
  return peaks;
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

struct Joined {
  std::vector<std::vector<PeakRef>> per_root;
  std::vector<PeakRef> unjoined;
  std::vector<Ambiguity> ambiguous;
};

// The roots within the window of (h, n), nearest first.
std::vector<int> roots_in_reach(const std::vector<Root>& roots, double h, double n, Window w) {
  std::vector<std::pair<double, int>> near;
  for (int r = 0; r < static_cast<int>(roots.size()); ++r) {
    const double dh = (roots[r].h - h) / w.h, dn = (roots[r].n - n) / w.n;
    if (std::fabs(dh) <= 1.0 && std::fabs(dn) <= 1.0) near.push_back({dh * dh + dn * dn, r});
  }
  std::sort(near.begin(), near.end());
  std::vector<int> order;
  for (const auto& [d, r] : near) order.push_back(r);
  return order;
}

// How many other experiments show the peak's carbon at the root: the peaks of one residue
// repeat each other's carbons, a neighbour's peaks do not.
int support(const std::vector<PeakList>& lists, const std::vector<PeakRef>& at_root, PeakRef ref,
            double wc) {
  const double c = coordinate(lists[ref.list], ref.peak, axes_of(lists[ref.list]).c);
  std::vector<Experiment> seen;
  for (PeakRef other : at_root) {
    const Experiment e = lists[other.list].experiment;
    if (other == ref || e == lists[ref.list].experiment ||
        std::find(seen.begin(), seen.end(), e) != seen.end())
      continue;
    if (std::fabs(coordinate(lists[other.list], other.peak, axes_of(lists[other.list]).c) - c) <=
        wc)
      seen.push_back(e);
  }
  return static_cast<int>(seen.size());
}

// The peaks one residue gives in each experiment.
int peaks_per_residue(Experiment e) {
  switch (e) {
    case Experiment::Hncacb:
      return 4;
    case Experiment::Hnca:
    case Experiment::Cbcaconh:
    case Experiment::Hncaco:
      return 2;
    default:
      return 1;
  }
}

// The peaks of one amide in one spectrum: their H and N scatter much less than the offset
// between spectra, so they are joined to a root as one.
struct PeakGroup {
  std::vector<int> peaks;  // strongest first
  double h = 0, n = 0;     // mean position
  std::vector<double> carbons;
};

// Peaks within this share of the window of the group's strongest peak are one amide's.
constexpr double kGroupShare = 0.25;

// Groups a list's peaks that carry H, N and a carbon: each peak, strongest first, joins the
// nearest group with room within the tight window of its first peak, else starts a group.
std::vector<PeakGroup> group_list(const PeakList& list, Window w, std::vector<int>& invalid) {
  const Axes axes = axes_of(list);
  const std::size_t room = static_cast<std::size_t>(peaks_per_residue(list.experiment));
  const Window tight = {w.h * kGroupShare, w.n * kGroupShare};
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

// Minimum-cost assignment of rows to columns (rows <= columns), cost[i][j]; returns the column
// of each row. Shortest augmenting paths with potentials.
std::vector<int> min_cost_assignment(const std::vector<std::vector<double>>& cost) {
  const int n = static_cast<int>(cost.size());
  const int m = n ? static_cast<int>(cost[0].size()) : 0;
  std::vector<double> u(n + 1, 0.0), v(m + 1, 0.0);
  std::vector<int> row_of(m + 1, 0), way(m + 1, 0);
  for (int i = 1; i <= n; ++i) {
    row_of[0] = i;
    int j0 = 0;
    std::vector<double> low(m + 1, INFINITY);
    std::vector<bool> used(m + 1, false);
    do {
      used[j0] = true;
      const int i0 = row_of[j0];
      double delta = INFINITY;
      int j1 = 0;
      for (int j = 1; j <= m; ++j) {
        if (used[j]) continue;
        const double c = cost[i0 - 1][j - 1] - u[i0] - v[j];
        if (c < low[j]) low[j] = c, way[j] = j0;
        if (low[j] < delta) delta = low[j], j1 = j;
      }
      for (int j = 0; j <= m; ++j) {
        if (used[j]) {
          u[row_of[j]] += delta, v[j] -= delta;
        } else {
          low[j] -= delta;
        }
      }
      j0 = j1;
    } while (row_of[j0] != 0);
    do {
      const int j1 = way[j0];
      row_of[j0] = row_of[j1];
      j0 = j1;
    } while (j0);
  }
  std::vector<int> column(n, -1);
  for (int j = 1; j <= m; ++j)
    if (row_of[j] > 0) column[row_of[j] - 1] = j - 1;
  return column;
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

// A peak within reach of several roots goes to the one whose other experiments show its carbon
// most (staying where the matching put it among equals).
void settle_contested(const std::vector<PeakList>& lists,
                      const std::vector<std::pair<PeakRef, std::vector<int>>>& contested, double wc,
                      Joined& j) {
  for (int round = 0; round < 3; ++round) {
    for (const auto& [ref, near] : contested) {
      int current = -1;
      for (int r : near) {
        const auto& at = j.per_root[r];
        if (std::find(at.begin(), at.end(), ref) != at.end()) current = r;
      }
      int best = current, best_support = support(lists, j.per_root[current], ref, wc);
      for (int r : near) {
        const int s = support(lists, j.per_root[r], ref, wc);
        if (s > best_support) best = r, best_support = s;
      }
      if (best == current) continue;
      auto& from = j.per_root[current];
      from.erase(std::find(from.begin(), from.end(), ref));
      j.per_root[best].push_back(ref);
    }
  }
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
Joined join_peaks(const std::vector<PeakList>& lists, const std::vector<Root>& roots, Window w,
                  double wc, bool stragglers) {
  Joined j;
  j.per_root.resize(roots.size());
  std::vector<ListJoin> joins;
  for (int l : richest_first(lists)) {  // the first round: each list against those before it
    ListJoin lj;
    lj.list = l;
    std::vector<int> invalid;
    lj.groups = group_list(lists[l], w, invalid);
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
  settle_contested(lists, contested, wc, j);
  return j;
}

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

// The sign of the CB peaks of an HNCACB: that of most peaks below 36 ppm, where only CB lie;
// 0 when the list has no sign to go by.
int cb_sign_of(const PeakList& list) {
  const Axes axes = axes_of(list);
  int positive = 0, negative = 0;
  bool any_negative = false;
  for (int p = 0; p < static_cast<int>(list.peaks.size()); ++p) {
    const double height = list.peaks[p].height;
    if (std::isnan(height) || height == 0.0) continue;
    any_negative = any_negative || height < 0.0;
    if (coordinate(list, p, axes.c) < 36.0) (height > 0.0 ? positive : negative)++;
  }
  if (!any_negative || positive + negative < 3) return 0;
  if (negative >= 2 * positive) return -1;
  if (positive >= 2 * negative) return 1;
  return 0;
}

// A joined peak on its way through classification.
struct Candidate {
  PeakRef ref;
  double shift;
  double height;
  bool cb = false;  // HNCACB: judged a CB peak
  int atom = -1;    // the atom it gave; -1 while untaken
};

using Accept = bool (*)(const Candidate&);

bool is_ca_peak(const Candidate& c) {
  return !c.cb;
}

// A CA this low is a glycine's, and a glycine has no CB: a CB-like peak then belongs elsewhere.
bool glycine_like(double ca) {
  return ca <= 48.0;
}
bool is_cb_peak(const Candidate& c) {
  return c.cb;
}

// Classifies the peaks of one root, experiment by experiment, each against the atoms known
// from the experiments before it.
struct RootClassifier {
  const std::vector<int>& cb_sign;  // per list
  double wc;                        // carbon agreement window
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

  void classify_hnca();
  void classify_cbcaconh();
  void classify_hncacb();
  void classify_carbonyls();
};

bool matches_any(const std::vector<Candidate>& cands, double x, double wc) {
  return std::any_of(cands.begin(), cands.end(),
                     [&](const Candidate& c) { return std::fabs(c.shift - x) <= wc; });
}

// CA(i-1) is the peak the HN(CO)CA (or the CBCA(CO)NH) also shows; the strongest rest is CA(i).
void RootClassifier::classify_hnca() {
  if (Candidate* c = strongest(of(Experiment::Hncoca), nullptr)) c->atom = kCAm1;
  auto& hnca = of(Experiment::Hnca);
  double reference = known(kCAm1);
  for (const Candidate& c : hnca)
    if (std::isnan(reference) && matches_any(of(Experiment::Cbcaconh), c.shift, wc))
      reference = c.shift;
  if (!std::isnan(reference)) {
    split(hnca, reference, kCAm1, kCA, -1);
  } else {
    split(hnca, NAN, kCAm1, kCA, kCAm1);
  }
}

void RootClassifier::classify_cbcaconh() {
  auto& peaks = of(Experiment::Cbcaconh);
  const double ca = known(kCAm1);
  if (!std::isnan(ca)) {
    split(peaks, ca, kCAm1, glycine_like(ca) ? -1 : kCBm1, -1);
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
      const int sign = cb_sign[h.ref.list];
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

// CA and CB by sign (a peak at a known CA is a CA whatever its sign: glycine), then i and i-1 by
// the atoms known from the other experiments, else by strength.
void RootClassifier::classify_hncacb() {
  auto& peaks = of(Experiment::Hncacb);
  const double ca = known(kCA), ca_prev = known(kCAm1);
  for (Candidate& c : peaks) {
    const int sign = cb_sign[c.ref.list];
    const bool at_ca = std::fabs(c.shift - ca) <= wc || std::fabs(c.shift - ca_prev) <= wc;
    if (at_ca) {
      c.cb = false;
    } else if (sign != 0 && c.height != 0.0) {
      c.cb = c.height * sign > 0.0;
    } else {
      c.cb = c.shift < 36.0 || c.shift > 64.0;
    }
  }
  split(peaks, ca_prev, kCAm1, -1, -1, is_ca_peak);
  split(peaks, ca, kCA, std::isnan(ca) ? kCA : -1, std::isnan(ca_prev) ? kCAm1 : -1, is_ca_peak);
  const double cb_prev = known(kCBm1);
  const bool own_cb = !glycine_like(known(kCA)), previous_cb = !glycine_like(known(kCAm1));
  split(peaks, previous_cb ? cb_prev : NAN, kCBm1, own_cb ? kCB : -1,
        previous_cb && std::isnan(cb_prev) ? kCBm1 : -1, is_cb_peak);
}

void RootClassifier::classify_carbonyls() {
  if (Candidate* c = strongest(of(Experiment::Hnco), nullptr)) c->atom = kCm1;
  auto& hncaco = of(Experiment::Hncaco);
  const double c_prev = known(kCm1);
  split(hncaco, c_prev, kCm1, kC, std::isnan(c_prev) ? kCm1 : -1);
}

SpinSystem classify_root(const std::vector<PeakList>& lists, const std::vector<int>& cb_sign,
                         const std::vector<PeakRef>& joined, double wc,
                         std::vector<PeakRef>& surplus, std::vector<double>& differences) {
  RootClassifier k{cb_sign, wc};
  for (PeakRef ref : joined) {
    const PeakList& list = lists[ref.list];
    const double height = list.peaks[ref.peak].height;
    k.by_exp[static_cast<int>(list.experiment)].push_back(
        {ref, coordinate(list, ref.peak, axes_of(list).c), std::isnan(height) ? 0.0 : height});
  }
  for (auto& cands : k.by_exp)
    std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
      return std::fabs(a.height) > std::fabs(b.height);
    });
  k.classify_hnca();
  k.classify_cbcaconh();
  k.classify_hncacb();
  k.classify_carbonyls();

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

// Side-chain NH2 groups: two carbon-less roots at one 15N, their protons 0.3 to 1.3 ppm apart.
void find_nh2_pairs(const std::vector<int>& empty, Window w, Grouping& g) {
  std::vector<bool> paired(empty.size(), false);
  for (std::size_t i = 0; i < empty.size(); ++i)
    for (std::size_t j = i + 1; j < empty.size() && !paired[i]; ++j) {
      const Root& a = g.roots[empty[i]];
      const Root& b = g.roots[empty[j]];
      const double dh = std::fabs(a.h - b.h);
      if (paired[j] || std::fabs(a.n - b.n) > w.n || dh < 0.3 || dh > 1.3) continue;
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
  auto carbons = [](const SpinSystem& s) {
    std::vector<double> v;
    for (int a = kCA; a < kAtomCount; ++a)
      if (!std::isnan(s.value[a])) v.push_back(s.value[a]);
    return v;
  };
  auto covered = [&](const std::vector<double>& a, const std::vector<double>& b) {
    return std::all_of(a.begin(), a.end(), [&](double x) {
      return std::any_of(b.begin(), b.end(), [&](double y) { return std::fabs(x - y) <= wc; });
    });
  };
  auto side_chain_like = [&](const Root& r) {
    return !r.from_3d && r.n >= 104.0 && r.n <= 118.0 && r.h >= 6.0 && r.h <= 8.2;
  };
  std::vector<bool> gone(g.systems.size(), false);
  for (std::size_t i = 0; i < g.systems.size(); ++i)
    for (std::size_t j = i + 1; j < g.systems.size() && !gone[i]; ++j) {
      const Root& a = g.roots[g.systems[i].root];
      const Root& b = g.roots[g.systems[j].root];
      const double dh = std::fabs(a.h - b.h);
      if (gone[j] || !side_chain_like(a) || !side_chain_like(b) || std::fabs(a.n - b.n) > w.n ||
          dh < 0.3 || dh > 1.3)
        continue;
      const auto ca = carbons(g.systems[i]), cb = carbons(g.systems[j]);
      if (!covered(ca, cb) || !covered(cb, ca)) continue;
      gone[i] = gone[j] = true;
      g.nh2_pairs.push_back({g.systems[i].root, g.systems[j].root});
    }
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

// The deviations of a 3D list's peaks from the only root within a wide window.
RootDeviations list_deviations(const std::vector<PeakList>& lists, const std::vector<Root>& roots,
                               int l) {
  RootDeviations d;
  if (!is_3d(lists[l])) return d;
  const Window wide = {0.1, 1.0};
  const Axes axes = axes_of(lists[l]);
  for (int p = 0; p < static_cast<int>(lists[l].peaks.size()); ++p) {
    const double h = coordinate(lists[l], p, axes.h), n = coordinate(lists[l], p, axes.n);
    const auto near = nearest_roots(roots, h, n, wide);
    if (near[0] < 0 || near[1] >= 0) continue;  // only peaks with one root in reach
    d.dh.push_back(h - roots[near[0]].h);
    d.dn.push_back(n - roots[near[0]].n);
  }
  return d;
}

// A list's referencing offset against the roots: the median deviation (0 with too few peaks).
double offset_of(std::vector<double> v) {
  if (v.size() < 10) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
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
    const RootDeviations d = list_deviations(lists, g.roots, l);
    g.offset[l] = {offset_of(d.dh), offset_of(d.dn)};
    const Axes axes = axes_of(lists[l]);
    for (peaks::Peak& p : moved[l].peaks) {
      p.position[axes.h] -= g.offset[l][0];
      p.position[axes.n] -= g.offset[l][1];
    }
  }
  return moved;
}

}  // namespace

std::array<int, kAtomCount> experiments_showing(const std::vector<PeakList>& lists) {
  std::array<int, kAtomCount> showing{};
  std::vector<Experiment> seen;
  for (const PeakList& list : lists) {
    if (std::find(seen.begin(), seen.end(), list.experiment) != seen.end()) continue;
    seen.push_back(list.experiment);
    auto add = [&](std::initializer_list<int> atoms) {
      for (int a : atoms) showing[a]++;
    };
    switch (list.experiment) {
      case Experiment::Hsqc:
        add({kH, kN});
        break;
      case Experiment::Hnco:
        add({kCm1});
        break;
      case Experiment::Hncaco:
        add({kC, kCm1});
        break;
      case Experiment::Hnca:
        add({kCA, kCAm1});
        break;
      case Experiment::Hncoca:
        add({kCAm1});
        break;
      case Experiment::Hncacb:
        add({kCA, kCB, kCAm1, kCBm1});
        break;
      case Experiment::Cbcaconh:
        add({kCAm1, kCBm1});
        break;
      case Experiment::Unknown:
        break;
    }
  }
  return showing;
}

Grouping group_spin_systems(const std::vector<PeakList>& original, const Tolerances& tol) {
  Grouping g;
  g.showing = experiments_showing(original);
  const Window w = window_of(tol);
  if (!make_roots(original, w, g)) return g;
  const bool from_hsqc = original[g.root_list].experiment == Experiment::Hsqc;
  const std::vector<PeakList> lists = referenced(original, g);

  const double wc = tol.c * kSqrt2;
  // Peaks near no root first make the roots of missing HSQC peaks; stragglers join after that.
  Joined joined = join_peaks(lists, g.roots, w, wc, false);
  if (from_hsqc && !joined.unjoined.empty()) add_roots_from_unjoined(lists, joined.unjoined, w, g);
  joined = join_peaks(lists, g.roots, w, wc, true);
  g.unjoined = std::move(joined.unjoined);
  g.ambiguous = std::move(joined.ambiguous);

  std::vector<int> cb_sign(lists.size(), 0);
  for (std::size_t l = 0; l < lists.size(); ++l)
    if (lists[l].experiment == Experiment::Hncacb) cb_sign[l] = cb_sign_of(lists[l]);

  std::vector<int> empty;
  for (int r = 0; r < static_cast<int>(g.roots.size()); ++r) {
    SpinSystem s =
        classify_root(lists, cb_sign, joined.per_root[r], wc, g.surplus, g.carbon_differences);
    if (s.members.empty()) {
      empty.push_back(r);
      continue;
    }
    s.root = r;
    set_amide(lists, g.roots[r], s);
    g.systems.push_back(std::move(s));
  }
  find_nh2_pairs(empty, w, g);
  remove_nh2_with_carbons(w, wc, g);
  return g;
}

RootDeviations root_deviations(const std::vector<PeakList>& lists, const Tolerances& tol) {
  Grouping g;
  RootDeviations d;
  if (!make_roots(lists, window_of(tol), g)) return d;
  for (int l = 0; l < static_cast<int>(lists.size()); ++l) {
    if (l == g.root_list) continue;
    const RootDeviations one = list_deviations(lists, g.roots, l);
    const double h0 = offset_of(one.dh), n0 = offset_of(one.dn);
    for (double v : one.dh) d.dh.push_back(v - h0);
    for (double v : one.dn) d.dn.push_back(v - n0);
  }
  return d;
}

}  // namespace xpassign::prepare
