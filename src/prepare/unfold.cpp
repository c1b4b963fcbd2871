#include "prepare/unfold.h"

#include <algorithm>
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
  bool ca_only;    // from a list that shows CA alone (HNCA, HN(CO)CA)
  bool prev_only;  // from a list that shows the residue before alone (HN(CO)CA, CBCA(CO)NH)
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
    const bool prev_only =
        list.experiment == Experiment::Hncoca || list.experiment == Experiment::Cbcaconh;
    for (const peaks::Peak& p : list.peaks)
      out.push_back({p.position[a.h], p.position[a.n], p.position[a.c], ca_only, prev_only});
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

bool same_amide(const Shown& s, double h, double n) {
  return std::fabs(s.h - h) <= 0.05 && std::fabs(s.n - n) <= 0.5;
}

double gauss(double x, double mean, double sd) {
  const double z = (x - mean) / sd;
  return std::exp(-0.5 * z * z) / sd;
}

// How likely a CB of this shift is beside one of the CAs the HNCA and HN(CO)CA show at the
// amide (the residue's own or the one's before): the residue types' CA and CB together, a
// glycine's CA (which has the CB sign) as the CA itself. Falls back on the CB alone without CAs.
double cb_beside_ca(double v, const std::vector<Shown>& shown, double h, double n) {
  double best = -1.0;
  for (const Shown& s : shown) {
    if (!s.ca_only || !same_amide(s, h, n)) continue;
    double sum = 0.0;
    for (const TypeShifts& t : type_shifts())
      sum += std::isnan(t.cb) ? gauss(v, t.ca, t.ca_sd) * gauss(s.c, t.ca, t.ca_sd)
                              : gauss(s.c, t.ca, t.ca_sd) * gauss(v, t.cb, t.cb_sd);
    best = std::max(best, sum);
  }
  return best;
}

// Does another amide show this one's CA as the residue before's, and c beside it (the
// residue's CB as the next residue's CB-1 in its CBCA(CO)NH)?
bool next_shows(const std::vector<Shown>& shown, double h, double n, double c) {
  // The amide's own CA: the HNCA's carbons there but the one the HN(CO)CA shows (the CA before).
  std::vector<double> ca;
  for (const Shown& s : shown)
    if (s.ca_only && !s.prev_only && same_amide(s, h, n) &&
        std::none_of(shown.begin(), shown.end(), [&](const Shown& t) {
          return t.ca_only && t.prev_only && same_amide(t, h, n) && std::fabs(t.c - s.c) <= 0.3;
        }))
      ca.push_back(s.c);
  auto is_ca = [&](double v) {
    return std::any_of(ca.begin(), ca.end(), [&](double x) { return std::fabs(v - x) <= 0.4; });
  };
  if (is_ca(c)) return false;  // the CA itself, not a CB beside it
  for (const Shown& s : shown) {
    if (!s.prev_only || same_amide(s, h, n) || !is_ca(s.c)) continue;
    for (const Shown& t : shown)
      if (t.prev_only && same_amide(t, s.h, s.n) && std::fabs(t.c - c) <= 0.4) return true;
  }
  return false;
}

std::string number_like(double v, const std::string& written) {
  const auto dot = written.find('.');
  const int decimals = dot == std::string::npos ? 3 : static_cast<int>(written.size() - dot - 1);
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 9), v);
  return text;
}

// A place less than this many times as likely as the next is a guess: a wrong carbon breaks the
// links and rules out the residue's type, a missing one only leaves a link open.
constexpr double kUnsure = 3;

struct Unfolding {
  std::vector<double> value;  // per peak; NaN where it stays
  std::vector<bool> by_other;
  std::vector<bool> unsure;  // per peak: two places nearly as likely (left out of the lists)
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

// The kind of carbon a peak is by its sign: the sign of the peaks another list shows as CA.
Kind kind_of(const PeakList& list, int peak, int ca_sign) {
  const double height = intensity(list, peak);
  if (carbonyl(list)) return Kind::Carbonyl;
  if (ca_sign == 0 || std::isnan(height)) return Kind::Either;
  return (height > 0) == (ca_sign > 0) ? Kind::CA : Kind::CB;
}

// Can a carbon another list shows at the amide be this peak's? A CA is shown by the HNCA and
// HN(CO)CA; a CB (or a glycine's CA, which has the CB sign) by the CBCA(CO)NH as the residue
// before's, and a glycine's CA by the HNCA too.
bool fits_kind(const Shown& s, Kind kind, double v) {
  if (kind == Kind::CA) return s.ca_only;
  if (kind == Kind::CB) return !s.ca_only || (v >= 41.0 && v <= 48.0);
  return true;
}

// Of the candidates, the one nearest a carbon of its kind shown at the amide (within 0.5 ppm),
// when the others lie at least twice as far from every such carbon; NaN when none is.
double shown_at_amide(const std::vector<Shown>& shown, double h, double n,
                      const std::vector<double>& c, Kind kind, bool* by_ca_list) {
  double best = NAN, best_d = INFINITY, second_d = INFINITY;
  for (double v : c) {
    double d = INFINITY;
    bool ca_list = false;
    for (const Shown& s : shown)
      if (same_amide(s, h, n) && fits_kind(s, kind, v) && std::fabs(s.c - v) < d)
        d = std::fabs(s.c - v), ca_list = s.ca_only;
    if (d < best_d) {
      second_d = best_d, best_d = d, best = v;
      if (by_ca_list) *by_ca_list = ca_list;
    } else if (d < second_d) {
      second_d = d;
    }
  }
  return best_d <= 0.5 && second_d >= 2.0 * best_d ? best : NAN;
}

// First the sign of the CA peaks, from the peaks an HNCA or HN(CO)CA shows at their amide; then
// each peak by a carbon of its kind shown at its amide, else by the next amide's CBCA(CO)NH
// showing it as the residue before's (its CB), else by the likeliest shift of its kind.
Unfolding unfold_list(const PeakList& list, const std::vector<Shown>& shown) {
  const Axes a = axes_of(list);
  const bool co = carbonyl(list);
  const double width = list.aliased_width[a.c];
  const int n = static_cast<int>(list.peaks.size());
  Unfolding u{std::vector<double>(n, NAN), std::vector<bool>(n, false), std::vector<bool>(n, false),
              0};
  int votes = 0, plus = 0;
  for (int i = 0; i < n && !co; ++i) {
    const peaks::Peak& p = list.peaks[i];
    bool ca_list = false;
    const std::vector<double> c = candidates(p.position[a.c], width, co);
    const double v = shown_at_amide(shown, p.position[a.h], p.position[a.n], c, Kind::CA, &ca_list);
    const double height = intensity(list, i);
    if (!std::isnan(v) && !std::isnan(height) && !(v >= 41.0 && v <= 48.0))
      ++votes, plus += height > 0;  // (a glycine's CA has the CB sign)
  }
  if (votes >= 5 && 5 * plus >= 4 * votes) u.ca_sign = 1;
  if (votes >= 5 && 5 * plus <= votes) u.ca_sign = -1;
  for (int i = 0; i < n; ++i) {
    const peaks::Peak& p = list.peaks[i];
    const double h = p.position[a.h], nn = p.position[a.n];
    const std::vector<double> c = candidates(p.position[a.c], width, co);
    if (c.size() < 2) {
      if (!c.empty()) u.value[i] = c[0];
      continue;
    }
    const Kind kind = kind_of(list, i, u.ca_sign);
    u.value[i] = shown_at_amide(shown, h, nn, c, kind, nullptr);
    if (!std::isnan(u.value[i])) {
      u.by_other[i] = true;
      continue;
    }
    int shown_next = 0;
    for (double v : c)
      if (kind != Kind::CA && next_shows(shown, h, nn, v)) ++shown_next, u.value[i] = v;
    if (shown_next == 1) continue;
    double best = -1.0, second = -1.0;
    for (double v : c) {
      const double joint = kind == Kind::CB ? cb_beside_ca(v, shown, h, nn) : -1.0;
      const double likely = joint >= 0.0 ? joint : prior(v, kind);
      if (likely > best) {
        second = best, best = likely, u.value[i] = v;
      } else if (likely > second) {
        second = likely;
      }
    }
    u.unsure[i] = second * kUnsure > best;
  }
  return u;
}

}  // namespace

void unfold_aliased(std::vector<PeakList>& lists, std::vector<peaks::InputWarning>& warnings) {
  for (PeakList& list : lists) {
    const int axis = aliased_axis(list);
    if (axis < 0) continue;
    const Unfolding u = unfold_list(list, carbons_shown(lists, carbonyl(list)));
    int by_other = 0, by_shift = 0, unsure = 0;
    std::vector<peaks::Peak> kept;
    for (std::size_t i = 0; i < list.peaks.size(); ++i) {
      peaks::Peak& p = list.peaks[i];
      if (u.unsure[i]) {
        ++unsure;
        continue;
      }
      if (!std::isnan(u.value[i]) && u.value[i] != p.position[axis]) {
        (u.by_other[i] ? by_other : by_shift)++;
        p.position[axis] = u.value[i];
        p.position_text[axis] = number_like(u.value[i], p.position_text[axis]);
      }
      kept.push_back(std::move(p));
    }
    list.peaks = std::move(kept);
    char text[300];
    std::snprintf(text, sizeof text,
                  "the carbon dimension is aliased (spectral width %.2f ppm): %d peaks unfolded, "
                  "%d by the carbons other lists show at their amide, %d by the range, "
                  "statistics and sign of the shifts; %d left out, two places nearly as likely",
                  list.aliased_width[axis], by_other + by_shift, by_other, by_shift, unsure);
    warnings.push_back({list.file, list.line, "list '" + list.name + "': " + text});
  }
}

}  // namespace xpassign::prepare
