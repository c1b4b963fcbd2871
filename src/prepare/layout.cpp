#include "prepare/layout.h"

#include <algorithm>
#include <cmath>

#include "formats/crosspeak_file.h"
#include "io/fatal.h"
#include "prepare/residue_types.h"

namespace xpassign::prepare {

namespace {

Carbons own_carbons(const SpinSystem& s) {
  return {s.value[kCA], s.value[kCB], s.value[kC]};
}
Carbons previous_carbons(const SpinSystem& s) {
  return {s.value[kCAm1], s.value[kCBm1], s.value[kCm1]};
}

bool contains(const std::string& codes, char c) {
  return codes.find(c) != std::string::npos;
}

// A residue of unknown type (X) may be any type.
bool allows(const std::string& codes, char c) {
  return c == 'X' || contains(codes, c);
}

// The label of a residue known in advance: its code and number give it its crosspeak.
std::string pre_assigned_label(const std::string& sequence, int residue) {
  std::string label(1, sequence[residue - 1]);
  label += std::to_string(residue);  // appended, not `+`: GCC 12 warns of a false overlap there
  return label;
}

std::string label_with_fallback(const SpinSystem& s, const LabelRules& rules,
                                const std::array<int, kAtomCount>& showing, int& widened) {
  for (double factor : {1.0, 1.5, 2.0}) {
    const std::string label = label_for(s, rules.sequence, rules.z * factor, showing);
    if (!label.empty()) {
      if (factor > 1.0) ++widened;
      return label;
    }
  }
  ++widened;
  std::string all;
  for (char c : rules.sequence)
    if (c != 'P' && !contains(all, c)) all += c;
  std::sort(all.begin(), all.end());
  return all.empty() ? "-" : all;  // "-" matches no residue: a proline-only sequence
}

// The carbon types present in any spin system: CA, CB, C as own and as previous atoms.
std::vector<bool> present_atoms(const Grouping& g) {
  std::vector<bool> present(kAtomCount, false);
  present[kH] = present[kN] = true;
  for (const SpinSystem& s : g.systems)
    for (int a = kCA; a < kAtomCount; ++a) present[a] = present[a] || !std::isnan(s.value[a]);
  return present;
}

int column_of(const DataSet& set, int atom) {
  const auto at = std::find(set.columns.begin(), set.columns.end(), atom);
  return at == set.columns.end() ? 0 : static_cast<int>(at - set.columns.begin()) + 1;
}

void fill_records(const Grouping& g, const LabelRules& rules, Prepared& p) {
  for (int k = 0; k < static_cast<int>(g.systems.size()); ++k) {
    const SpinSystem& s = g.systems[k];
    const int residue = k < static_cast<int>(rules.residue_of.size()) ? rules.residue_of[k] : 0;
    const std::string label = residue > 0
                                  ? pre_assigned_label(rules.sequence, residue)
                                  : label_with_fallback(s, rules, g.showing, p.widened_labels);
    if (residue > 0) ++p.pre_assigned;
    for (DataSet& set : p.sets) {
      Record r{k, {}, label};
      for (int atom : set.columns) r.value.push_back(s.value[atom]);
      set.records.push_back(std::move(r));
    }
  }
}

}  // namespace

// The types fitting the carbons, and those fitting once one carbon is left out that a single peak
// gave though other experiments should have shown it too: such a lone peak may be a stray one (a
// neighbour's, noise), and it should not rule out the true type.
struct Fit {
  std::string all, all_but_one;
};

Fit fit_of(const Carbons& carbons, const int (&count)[3], double z) {
  Fit fit{fitting_codes(carbons, z), {}};
  fit.all_but_one = fit.all;
  for (int k = 0; k < 3; ++k) {
    if (count[k] != 1) continue;
    Carbons fewer = carbons;
    (k == 0 ? fewer.ca : k == 1 ? fewer.cb : fewer.c) = NAN;
    for (char c : fitting_codes(fewer, z))
      if (!contains(fit.all_but_one, c)) fit.all_but_one += c;
  }
  return fit;
}

std::string label_for(const SpinSystem& s, const std::string& sequence, double z,
                      const std::array<int, kAtomCount>& showing) {
  auto lone = [&](int atom) { return s.count[atom] == 1 && showing[atom] >= 2 ? 1 : 0; };
  const int own_count[3] = {lone(kCA), lone(kCB), lone(kC)};
  const int previous_count[3] = {lone(kCAm1), lone(kCBm1), lone(kCm1)};
  const Fit own = fit_of(own_carbons(s), own_count, z);
  const Fit previous = fit_of(previous_carbons(s), previous_count, z);
  const bool has_previous = has_any(previous_carbons(s));
  std::string label;
  for (std::size_t r = 0; r < sequence.size(); ++r) {
    const char c = sequence[r];
    if (c == 'P' || contains(label, c)) continue;
    // At most one carbon of the whole spin system may be left out.
    const bool own_all = allows(own.all, c), own_most = allows(own.all_but_one, c);
    bool fits;
    if (r == 0) {
      fits = own_all && !has_previous;
    } else {
      const char before = sequence[r - 1];
      fits = (own_all && allows(previous.all_but_one, before)) ||
             (own_most && allows(previous.all, before));
    }
    if (fits) label += c;
  }
  std::sort(label.begin(), label.end());
  return label;
}

Prepared lay_out(const Grouping& g, Layout layout, const LabelRules& rules) {
  const std::vector<bool> present = present_atoms(g);
  const int own[3] = {kCA, kCB, kC}, previous[3] = {kCAm1, kCBm1, kCm1};
  Prepared p;
  if (layout == Layout::Whole) {
    DataSet set{"set1.txt",
                {kH, kN},
                {},
                "whole spin systems: H N, own carbons, carbons of the residue before (-1)"};
    for (int a = kCA; a < kAtomCount; ++a)
      if (present[a]) set.columns.push_back(a);
    p.sets.push_back(set);
    for (int x = 0; x < 3; ++x) {
      const int c_own = column_of(p.sets[0], own[x]), c_prev = column_of(p.sets[0], previous[x]);
      if (c_own == 0 || c_prev == 0) continue;
      p.connections.push_back({1, 1, c_prev, c_own, -1});
      p.connections.push_back({1, 1, c_own, c_prev, 1});
    }
  } else {
    DataSet intra{"set1.txt", {kH, kN}, {}, "intra-residue: H N and the residue's own carbons"};
    DataSet sequential{
        "set2.txt", {kH, kN}, {}, "sequential: H N and the carbons of the residue before"};
    for (int x = 0; x < 3; ++x)
      if (present[own[x]] || present[previous[x]]) {
        intra.columns.push_back(own[x]);
        sequential.columns.push_back(previous[x]);
      }
    p.sets = {intra, sequential};
    p.connections.push_back({1, 2, 1, 1, 0});
    p.connections.push_back({1, 2, 2, 2, 0});
    for (int c = 3; c <= static_cast<int>(intra.columns.size()); ++c)
      p.connections.push_back({1, 2, c, c, 1});
  }
  fill_records(g, rules, p);
  // A result file numbers a data set's crosspeaks in four characters: crosspeak 1000 would be
  // written **** and no consensus could read the runs.
  for (std::size_t s = 0; s < p.sets.size(); ++s) {
    if (p.sets[s].records.size() > kMaxRecordsPerSet)
      throw failure("data set " + std::to_string(s + 1) + " would hold " +
                    std::to_string(p.sets[s].records.size()) +
                    " spin systems; a result file numbers at most 999 crosspeaks per data set "
                    "(the lists hold far more spin systems than residues: noise peaks?)");
  }
  return p;
}

std::string crosspeak_file_text(const DataSet& set, const Tolerances& tol) {
  std::vector<double> tolerances;
  for (int atom : set.columns)
    tolerances.push_back(atom == kH ? tol.h : atom == kN ? tol.n : tol.c);
  std::vector<CrosspeakRow> rows;
  for (const Record& r : set.records) rows.push_back({r.value, tolerances, 1, r.label});
  return xpassign::crosspeak_file_text(static_cast<std::int32_t>(set.columns.size()), rows,
                                       CrosspeakNumbers::Fixed);
}

}  // namespace xpassign::prepare
