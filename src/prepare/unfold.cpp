#include "prepare/unfold.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "prepare/residue_types.h"
#include "prepare/spin_common.h"
#include "prepare/spin_systems.h"

namespace xpassign::prepare {

using peaks::Experiment;
using peaks::PeakList;

namespace {

struct Shown {
  double h, n, c;
  bool ca_only;  // from a list that shows CA alone (HNCA, HN(CO)CA)
};

bool carbonyl(const PeakList& list) {
  return list.experiment == Experiment::Hnco || list.experiment == Experiment::Hncaco;
}

int aliased_axis(const PeakList& list) {
  const int c = axes_of(list).c;
  return c >= 0 && c < static_cast<int>(list.aliased_width.size()) && list.aliased_width[c] > 0.0
             ? c
             : -1;
}

// The carbons the lists without aliasing show, of the same kind (carbonyl or aliphatic).
std::vector<Shown> carbons_shown(const std::vector<PeakList>& lists, bool want_carbonyl) {
  std::vector<Shown> out;
  for (const PeakList& list : lists) {
    const Axes a = axes_of(list);
    if (a.c < 0 || aliased_axis(list) >= 0 || carbonyl(list) != want_carbonyl) continue;
    const bool ca_only =
        list.experiment == Experiment::Hnca || list.experiment == Experiment::Hncoca;
    for (const peaks::Peak& p : list.peaks)
      out.push_back({p.position[a.h], p.position[a.n], p.position[a.c], ca_only});
  }
  return out;
}

enum class Kind { Carbonyl, CA, CB, Either };

// How common a backbone carbon of this shift is among the residue types' shifts of its kind (a
// glycine's CA counts as a CB: in an HNCACB it has the CB sign).
double prior(double c, Kind kind) {
  double sum = 0.0;
  auto add = [&](double mean, double sd) {
    if (std::isnan(mean)) return;
    const double z = (c - mean) / sd;
    sum += std::exp(-0.5 * z * z) / sd;
  };
  for (const TypeShifts& t : type_shifts()) {
    const bool glycine = std::isnan(t.cb);
    if (kind == Kind::Carbonyl) add(t.c, t.c_sd);
    if (kind == Kind::Either || (kind == Kind::CA && !glycine) || (kind == Kind::CB && glycine))
      add(t.ca, t.ca_sd);
    if (kind == Kind::Either || kind == Kind::CB) add(t.cb, t.cb_sd);
  }
  return sum;
}

// The carbon shown at the same amide nearest to c, or null when none is within 0.5 ppm.
const Shown* nearest_shown(const std::vector<Shown>& shown, double h, double n, double c) {
  const Shown* best = nullptr;
  for (const Shown& s : shown)
    if (std::fabs(s.h - h) <= 0.05 && std::fabs(s.n - n) <= 0.5 && std::fabs(s.c - c) <= 0.5 &&
        (best == nullptr || std::fabs(s.c - c) < std::fabs(best->c - c)))
      best = &s;
  return best;
}

std::string number_like(double v, const std::string& written) {
  const auto dot = written.find('.');
  const int decimals = dot == std::string::npos ? 3 : static_cast<int>(written.size() - dot - 1);
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 9), v);
  return text;
}

struct Unfolding {
  std::vector<double> value;  // per peak; NaN where it stays
  std::vector<bool> by_other;
  int ca_sign = 0;  // the sign of the CA peaks, from those another list shows as CA; 0 unknown
};

// Every peak's carbon in whole widths from the listed one, within the range of its kind.
std::vector<double> candidates(double c, double width, bool co) {
  const double low = co ? 165.0 : 8.0, high = co ? 185.0 : 80.0;
  std::vector<double> out;
  for (int k = -4; k <= 4; ++k)
    if (c + k * width >= low && c + k * width <= high) out.push_back(c + k * width);
  return out;
}

// First the peaks another list shows at their amide (and the sign of the CA among them), then
// the others by the likeliest shift of their kind.
Unfolding unfold_list(const PeakList& list, const std::vector<Shown>& shown) {
  const Axes a = axes_of(list);
  const bool co = carbonyl(list);
  const double width = list.aliased_width[a.c];
  const std::size_t n = list.peaks.size();
  Unfolding u{std::vector<double>(n, NAN), std::vector<bool>(n, false), 0};
  int votes = 0, plus = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const peaks::Peak& p = list.peaks[i];
    const std::vector<double> c = candidates(p.position[a.c], width, co);
    if (c.size() == 1) u.value[i] = c[0];
    if (c.size() < 2) continue;
    for (double v : c)
      if (const Shown* s = nearest_shown(shown, p.position[a.h], p.position[a.n], v)) {
        u.value[i] = v, u.by_other[i] = true;
        const double height = intensity(list, static_cast<int>(i));
        if (s->ca_only && !std::isnan(height)) ++votes, plus += height > 0;
        break;
      }
  }
  if (votes >= 5 && 5 * plus >= 4 * votes) u.ca_sign = 1;
  if (votes >= 5 && 5 * plus <= votes) u.ca_sign = -1;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isnan(u.value[i])) continue;
    const std::vector<double> c = candidates(list.peaks[i].position[a.c], width, co);
    const double height = intensity(list, static_cast<int>(i));
    const Kind kind = co                               ? Kind::Carbonyl
                      : u.ca_sign == 0 || std::isnan(height) ? Kind::Either
                      : (height > 0) == (u.ca_sign > 0)      ? Kind::CA
                                                             : Kind::CB;
    double best = -1.0;
    for (double v : c)
      if (prior(v, kind) > best) best = prior(v, kind), u.value[i] = v;
  }
  return u;
}

}  // namespace

void unfold_aliased(std::vector<PeakList>& lists, std::vector<peaks::InputWarning>& warnings) {
  for (PeakList& list : lists) {
    const int axis = aliased_axis(list);
    if (axis < 0) continue;
    const Unfolding u = unfold_list(list, carbons_shown(lists, carbonyl(list)));
    int by_other = 0, by_shift = 0;
    for (std::size_t i = 0; i < list.peaks.size(); ++i) {
      peaks::Peak& p = list.peaks[i];
      if (std::isnan(u.value[i]) || u.value[i] == p.position[axis]) continue;
      (u.by_other[i] ? by_other : by_shift)++;
      p.position[axis] = u.value[i];
      p.position_text[axis] = number_like(u.value[i], p.position_text[axis]);
    }
    char text[240];
    std::snprintf(text, sizeof text,
                  "the carbon dimension is aliased (spectral width %.2f ppm): %d peaks unfolded, "
                  "%d by the carbons other lists show at their amide, %d by the range, "
                  "statistics and sign of the shifts",
                  list.aliased_width[axis], by_other + by_shift, by_other, by_shift);
    warnings.push_back({list.file, list.line, "list '" + list.name + "': " + text});
  }
}

}  // namespace xpassign::prepare
