#include "prepare/spin_systems.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "prepare/amide_groups.h"
#include "prepare/classify.h"
#include "prepare/refine_joins.h"
#include "prepare/roots.h"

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

namespace {

// An HSQC peak is looked for this many windows around a spin system made of 3D peaks.
constexpr double kAdoptReach = 2.0;

// A spin system of 3D peaks near no HSQC peak and an HSQC peak without carbons near it are one
// amide whose HSQC peak lay just beyond the window: the HSQC peak becomes the system's root,
// nearest pairs first, so that one amide does not stay split in two.
void adopt_lone_roots(const std::vector<PeakList>& lists, Window w, std::vector<int>& empty,
                      Grouping& g) {
  std::vector<std::tuple<double, int, int>> pairs;  // (distance in windows, system, empty root)
  for (int s = 0; s < static_cast<int>(g.systems.size()); ++s) {
    if (!g.roots[g.systems[s].root].from_3d) continue;
    for (int e = 0; e < static_cast<int>(empty.size()); ++e) {
      const Root& r = g.roots[empty[e]];
      const double dh = (r.h - g.systems[s].value[kH]) / w.h;
      const double dn = (r.n - g.systems[s].value[kN]) / w.n;
      if (std::fabs(dh) <= kAdoptReach && std::fabs(dn) <= kAdoptReach)
        pairs.push_back({dh * dh + dn * dn, s, e});
    }
  }
  std::sort(pairs.begin(), pairs.end());
  std::vector<bool> system_done(g.systems.size(), false), root_done(empty.size(), false);
  for (const auto& [d, s, e] : pairs) {
    if (system_done[s] || root_done[e]) continue;
    system_done[s] = root_done[e] = true;
    Root& root = g.roots[g.systems[s].root];
    root = g.roots[empty[e]];
    set_amide(lists, root, g.systems[s]);
    ++g.adopted;
  }
  std::vector<int> left;
  for (std::size_t e = 0; e < empty.size(); ++e)
    if (!root_done[e]) left.push_back(empty[e]);
  empty = std::move(left);
}

// With experiments that show this many peaks a residue, a spin system of a single 3D peak is
// far more often an artefact (on a noise peak of the HSQC, say) than a residue that lost all
// its other peaks: it is left over. With fewer (HNCA and HN(CO)CA alone) it stays.
constexpr int kManyPeaks = 8;

void drop_lone_peaks(const std::vector<PeakList>& lists, Grouping& g) {
  int shown = 0;
  std::vector<Experiment> seen;
  for (const PeakList& list : lists)
    if (is_3d(list) && std::find(seen.begin(), seen.end(), list.experiment) == seen.end()) {
      seen.push_back(list.experiment);
      shown += peaks_per_residue(list.experiment);
    }
  if (shown < kManyPeaks) return;
  std::vector<SpinSystem> kept;
  for (SpinSystem& s : g.systems) {
    if (s.members.size() != 1) {
      kept.push_back(std::move(s));
      continue;
    }
    g.surplus.push_back(s.members[0].ref);
    if (!g.roots[s.root].from_3d) g.empty_roots.push_back(s.root);
    ++g.lone;
  }
  g.systems = std::move(kept);
}

}  // namespace

Grouping group_spin_systems(const std::vector<PeakList>& original, const Tolerances& tol) {
  Grouping g;
  g.showing = experiments_showing(original);
  const Window w = window_of(tol);
  if (!make_roots(original, w, g)) return g;
  const std::vector<PeakList> lists = referenced(original, g);

  const double wc = tol.c * kSqrt2;
  // Peaks near no root first make the roots of missing HSQC peaks (or, without an HSQC, of the
  // amides the richest 3D list lacks); stragglers join after that.
  Joined joined = join_peaks(lists, g.roots, w, wc, false);
  if (!joined.unjoined.empty()) add_roots_from_unjoined(lists, joined.unjoined, w, g);
  joined = join_peaks(lists, g.roots, w, wc, true);
  const PeakTraits traits = peak_traits(lists);
  refine_joins(lists, g.roots, w, wc, traits, joined);
  g.unjoined = std::move(joined.unjoined);
  g.ambiguous = std::move(joined.ambiguous);
  g.moved = joined.moved, g.merged = joined.merged;

  std::vector<int> empty;
  for (int r = 0; r < static_cast<int>(g.roots.size()); ++r) {
    SpinSystem s =
        classify_root(lists, traits, joined.per_root[r], wc, g.surplus, g.carbon_differences);
    if (s.members.empty()) {
      if (!g.roots[r].from_3d) empty.push_back(r);  // one made of 3D peaks merged into another
      continue;
    }
    s.root = r;
    set_amide(lists, g.roots[r], s);
    g.systems.push_back(std::move(s));
  }
  adopt_lone_roots(lists, w, empty, g);  // before an HSQC peak so near an amide pairs as NH2
  find_nh2_pairs(empty, w, g);
  remove_nh2_with_carbons(w, wc, g);
  pair_nh2_without_own_carbons(w, wc, g);
  drop_lone_peaks(lists, g);
  return g;
}

RootDeviations root_deviations(const std::vector<PeakList>& lists, const Tolerances& tol) {
  Grouping g;
  RootDeviations d;
  if (!make_roots(lists, window_of(tol), g)) return d;
  for (int l = 0; l < static_cast<int>(lists.size()); ++l) {
    if (l == g.root_list) continue;
    const std::array<double, 2> offset = list_offset(lists, g.roots, l);
    const RootDeviations one = list_deviations(lists, g.roots, l, offset);
    for (double v : one.dh) d.dh.push_back(v - offset[0]);
    for (double v : one.dn) d.dn.push_back(v - offset[1]);
    d.copied += one.copied;
  }
  return d;
}

}  // namespace xpassign::prepare
