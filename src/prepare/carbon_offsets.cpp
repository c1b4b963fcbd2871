/*
 * Estimates how far each list's carbons lie from those of one reference list, then takes that
 * shift out of the peaks. carbon_offsets turns carbons that two lists show in one spin system into
 * differences, picks the reference and settles the other offsets against it; apply_carbon_offsets
 * subtracts them in place. Offsets and members refer to lists by index, so both calls need the
 * lists in the same order.
 */
#include "prepare/carbon_offsets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "peaklists/experiment.h"

namespace xpassign::prepare {

namespace {

struct Pair {
  int a, b;
  double d;  // carbon of a minus carbon of b
};

std::vector<Pair> shared_carbons(const std::vector<peaks::PeakList>& lists, const Grouping& g) {
  std::vector<Pair> pairs;
  for (const SpinSystem& s : g.systems)
    for (std::size_t i = 0; i < s.members.size(); ++i)
      for (std::size_t j = i + 1; j < s.members.size(); ++j) {
        const Member& x = s.members[i];
        const Member& y = s.members[j];
        // Peaks of the same list tell nothing about referencing between lists, and a negative
        // carbon marks a member that cannot be compared.
        if (x.carbon < 0 || x.carbon != y.carbon || x.ref.list == y.ref.list) continue;
        auto c = [&](const Member& m) {
          const peaks::PeakList& l = lists[m.ref.list];
          return l.peaks[m.ref.peak].position[axes_of(l).c];
        };
        pairs.push_back({x.ref.list, y.ref.list, c(x) - c(y)});
      }
  return pairs;
}

// Needs at least one value; the pair count checked before the call ensures it.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

constexpr int kMinPairs = 10;

}  // namespace

CarbonOffsets carbon_offsets(const std::vector<peaks::PeakList>& lists, const Grouping& g) {
  const int n = static_cast<int>(lists.size());
  CarbonOffsets out{std::vector<double>(n, 0.0), std::vector<int>(n, 0), -1};
  const std::vector<Pair> pairs = shared_carbons(lists, g);
  for (const Pair& p : pairs) ++out.pairs[p.a], ++out.pairs[p.b];
  for (int l = 0; l < n; ++l) {
    if (out.pairs[l] < kMinPairs) continue;
    const bool hnca = lists[l].experiment == peaks::Experiment::Hnca;
    // An HNCA beats any other kind, even one with more pairs; within a kind the larger count wins,
    // and a tie keeps the earlier list.
    if (out.reference < 0 || (hnca && lists[out.reference].experiment != peaks::Experiment::Hnca) ||
        (hnca == (lists[out.reference].experiment == peaks::Experiment::Hnca) &&
         out.pairs[l] > out.pairs[out.reference]))
      out.reference = l;
  }
  if (out.reference < 0) return out;
  // New offsets are used at once, so a list tied to the reference only through others settles over
  // the turns. With list 1 at 0.30 and a list 1 minus list 2 difference of 0.10, list 2 gets -0.10
  // + 0.30 = 0.20.
  for (int turn = 0; turn < 20; ++turn)
    for (int l = 0; l < n; ++l) {
      if (l == out.reference || out.pairs[l] < kMinPairs) continue;
      std::vector<double> d;
      for (const Pair& p : pairs) {
        if (p.a == l) d.push_back(p.d + out.offset[p.b]);
        if (p.b == l) d.push_back(-p.d + out.offset[p.a]);
      }
      out.offset[l] = median(d);
    }
  return out;
}

bool apply_carbon_offsets(const CarbonOffsets& offsets, std::vector<peaks::PeakList>& lists,
                          std::vector<peaks::InputWarning>& warnings) {
  bool moved = false;
  for (std::size_t l = 0; l < lists.size(); ++l) {
    const double off = offsets.offset[l];
    // Written as a negation so that a NaN offset is skipped too.
    if (!(std::fabs(off) >= 0.05)) continue;
    const int c = axes_of(lists[l]).c;
    for (peaks::Peak& p : lists[l].peaks) p.position[c] -= off;
    char text[200];
    std::snprintf(text, sizeof text,
                  "its carbons lie %+.3f ppm from those of '%%s' (the median of %d carbons both "
                  "show at one amide): moved onto them",
                  off, offsets.pairs[l]);
    std::string message = text;
    // The name goes in after formatting, so a long one is not cut by the buffer.
    message.replace(message.find("%s"), 2, lists[offsets.reference].name);
    warnings.push_back({lists[l].file, lists[l].line, "list '" + lists[l].name + "': " + message});
    moved = true;
  }
  return moved;
}

}  // namespace xpassign::prepare
