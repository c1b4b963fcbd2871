#include "refine/likelihood.h"

#include <algorithm>
#include <cmath>

#include "prepare/residue_types.h"

namespace xpassign::refine {

namespace {

constexpr double kLogSqrt2Pi = 0.91893853320467274178;
constexpr double kFlatDensity = 1.0 / 30.0;  // of a carbon whose atom is not known (per ppm)

double log_normal(double x, double mean, double variance) {
  const double d = x - mean;
  return -0.5 * d * d / variance - 0.5 * std::log(variance) - kLogSqrt2Pi;
}

double log_add(double a, double b) {
  const double hi = std::max(a, b), lo = std::min(a, b);
  return hi + std::log1p(std::exp(lo - hi));
}

// The statistics of `carbon` in type row t: false when the type has no such carbon.
bool type_stats(int t, int carbon, double& mean, double& sd) {
  const prepare::TypeShifts& s = prepare::type_shifts()[static_cast<std::size_t>(t)];
  mean = carbon == kCA ? s.ca : carbon == kCB ? s.cb : s.c;
  sd = carbon == kCA ? s.ca_sd : carbon == kCB ? s.cb_sd : s.c_sd;
  return !std::isnan(mean);
}

// The density of a value of `carbon` in a record placed at random: the types of the sequence in
// their shares, each seen with scatter sigma.
double log_background(const Terms& terms, double v, int carbon, double sigma) {
  if (carbon == kUnknownCarbon) return std::log(kFlatDensity);
  double density = 0, weight = 0, mean = 0, sd = 0;
  for (std::size_t t = 0; t < terms.composition.size(); ++t) {
    if (terms.composition[t] == 0 || !type_stats(static_cast<int>(t), carbon, mean, sd)) continue;
    weight += terms.composition[t];
    density += terms.composition[t] * std::exp(log_normal(v, mean, sd * sd + sigma * sigma));
  }
  return weight > 0 && density > 0 ? std::log(density / weight) : std::log(1e-300);
}

// Mean and standard deviation of the amide N of each type row of prepare's table (BMRB statistics
// over all deposited entries, rounded); proline has no amide H, so no record stands for it.
constexpr double kAmideStats[20][2] = {{123.3, 3.5}, {119.0, 4.4}, {120.6, 3.9}, {120.7, 3.5},
                                       {120.4, 4.1}, {109.6, 3.7}, {119.7, 4.0}, {121.4, 4.3},
                                       {121.0, 3.8}, {121.9, 3.9}, {120.1, 3.6}, {118.9, 3.9},
                                       {NAN, 0.0},   {119.9, 3.6}, {120.8, 3.6}, {116.3, 3.5},
                                       {115.5, 4.7}, {121.1, 4.6}, {121.7, 4.1}, {120.6, 4.2}};

}  // namespace

double amide_term(const Terms& terms, double v, double sigma, int type) {
  if (std::isnan(v) || type < 0 || std::isnan(kAmideStats[type][0])) return 0.0;
  double density = 0, weight = 0;
  for (std::size_t t = 0; t < terms.composition.size(); ++t) {
    if (terms.composition[t] == 0 || std::isnan(kAmideStats[t][0])) continue;
    weight += terms.composition[t];
    density += terms.composition[t] *
               std::exp(log_normal(v, kAmideStats[t][0],
                                   kAmideStats[t][1] * kAmideStats[t][1] + sigma * sigma));
  }
  const double sd = kAmideStats[type][1];
  return log_normal(v, kAmideStats[type][0], sd * sd + sigma * sigma) -
         std::log(std::max(density / weight, 1e-300));
}

Terms make_terms(const Problem& p, const LikelihoodParams& params) {
  Terms terms{&p, params, std::vector<double>(prepare::type_shifts().size(), 0.0)};
  for (int t : p.type)
    if (t >= 0) terms.composition[static_cast<std::size_t>(t)] += 1.0;
  return terms;
}

double single_term(const Terms& terms, double v, int carbon, double sigma, int type) {
  if (carbon == kUnknownCarbon || type < 0) return 0.0;
  double mean = 0, sd = 0;
  const bool has = type_stats(type, carbon, mean, sd);
  const LikelihoodParams& p = terms.params;
  if (std::isnan(v)) return has ? std::log(p.p_missing) : 0.0;
  if (!has) return std::log(p.p_artefact);
  return std::log1p(-p.p_missing) + log_normal(v, mean, sd * sd + sigma * sigma) -
         log_background(terms, v, carbon, sigma);
}

namespace {

// The pair term from the single terms and the background densities of its two values.
double pair_from(const Terms& terms, double o, double q, int carbon, double sigma, int type,
                 double so, double sq, double log_bo, double log_bq) {
  const LikelihoodParams& p = terms.params;
  double mean = 0, sd = 0;
  const bool known = type >= 0 && carbon != kUnknownCarbon;
  if (known && !type_stats(type, carbon, mean, sd)) return so + sq;
  const double stray = std::log(p.p_stray) + log_add(so, sq) - std::log(2.0);
  const double d = o - q;
  if (d * d > 200.0 * sigma * sigma) return stray;  // together below e^-50 of it
  // Both values of one atom: their difference scatters by sigma * sqrt(2), their mean fits the
  // type. Or one of them is a stray: the other alone fits the type.
  const double log_mean_fit =
      known ? log_normal(0.5 * (o + q), mean, sd * sd + 0.5 * sigma * sigma)
            : log_background(terms, 0.5 * (o + q), carbon, sigma / std::sqrt(2.0));
  const double together = std::log1p(-p.p_stray) + 2 * std::log1p(-p.p_missing) +
                          log_normal(d, 0.0, 2 * sigma * sigma) + log_mean_fit - log_bo - log_bq;
  return log_add(together, stray);
}

}  // namespace

double pair_term(const Terms& terms, double o, double q, int carbon, double sigma, int type) {
  return pair_from(terms, o, q, carbon, sigma, type, single_term(terms, o, carbon, sigma, type),
                   single_term(terms, q, carbon, sigma, type),
                   log_background(terms, o, carbon, sigma),
                   log_background(terms, q, carbon, sigma));
}

namespace {

// Residues of one type share a slot of the tables; the slot's type row, -1 for the last residue.
std::vector<int> assign_slots(const Problem& p, Tables& t) {
  std::vector<int> slot_type;
  t.slot.assign(static_cast<std::size_t>(p.nres) + 2, 0);
  for (int r = 1; r <= p.nres; ++r) {
    const int type = p.type[static_cast<std::size_t>(r - 1)];
    auto at = std::find(slot_type.begin(), slot_type.end(), type);
    if (at == slot_type.end()) at = slot_type.insert(slot_type.end(), type);
    t.slot[static_cast<std::size_t>(r)] = static_cast<int>(at - slot_type.begin());
  }
  if (std::find(slot_type.begin(), slot_type.end(), -1) == slot_type.end()) slot_type.push_back(-1);
  t.ntype = static_cast<int>(slot_type.size());
  return slot_type;
}

// The terms of a record alone in each slot: its own values (with the prior of a record and its
// amide N) and its values of the residue before.
void fill_single_tables(const Problem& p, const Terms& terms, const LikelihoodParams& params,
                        const std::vector<int>& slot_type, Tables& t) {
  const std::size_t nt = slot_type.size(), n1 = static_cast<std::size_t>(p.nrec) + 1;
  const int nlink = static_cast<int>(p.links.size());
  const double prior = std::log(params.record_prior / (1.0 - params.record_prior));
  t.own.assign(n1 * nt, 0.0);
  t.prev.assign(n1 * nt, 0.0);
  for (int k = 1; k <= p.nrec; ++k)
    for (std::size_t s = 0; s < nt; ++s) {
      const std::size_t row = static_cast<std::size_t>(k - 1);
      const double n = row < p.amide_n.size() ? p.amide_n[row] : NAN;
      double own = prior + amide_term(terms, n, p.n_sigma, slot_type[s]);
      double prev = 0;
      for (int l = 0; l < nlink; ++l) {
        const Link& link = p.links[static_cast<std::size_t>(l)];
        own += single_term(terms, value_of(p, p.own, k, l), link.carbon, link.sigma, slot_type[s]);
        prev +=
            single_term(terms, value_of(p, p.prev, k, l), link.carbon, link.sigma, slot_type[s]);
      }
      t.own[s * n1 + static_cast<std::size_t>(k)] = own;
      t.prev[s * n1 + static_cast<std::size_t>(k)] = prev;
    }
}

// What a link adds to the single terms, for every record a followed by record b in each slot
// used. Per record and link the single terms of each slot and the background of each value are
// found first, so that the pair table costs a few logarithms an entry.
void fill_pair_table(const Problem& p, const Terms& terms, const std::vector<int>& slot_type,
                     Tables& t) {
  const std::size_t nt = slot_type.size(), n1 = static_cast<std::size_t>(p.nrec) + 1;
  const std::size_t nl = p.links.size();
  std::vector<double> so(n1 * nl * nt), sq(n1 * nl * nt), bo(n1 * nl), bq(n1 * nl);
  for (int k = 1; k <= p.nrec; ++k)
    for (std::size_t l = 0; l < nl; ++l) {
      const Link& link = p.links[l];
      const double o = value_of(p, p.own, k, static_cast<int>(l));
      const double q = value_of(p, p.prev, k, static_cast<int>(l));
      const std::size_t at = static_cast<std::size_t>(k) * nl + l;
      bo[at] = log_background(terms, o, link.carbon, link.sigma);
      bq[at] = log_background(terms, q, link.carbon, link.sigma);
      for (std::size_t s = 0; s < nt; ++s) {
        so[at * nt + s] = single_term(terms, o, link.carbon, link.sigma, slot_type[s]);
        sq[at * nt + s] = single_term(terms, q, link.carbon, link.sigma, slot_type[s]);
      }
    }
  std::vector<char> used(nt, 0);
  for (int r = 1; r <= p.nres; ++r)
    used[static_cast<std::size_t>(t.slot[static_cast<std::size_t>(r)])] = 1;
  t.pair.assign(n1 * n1 * nt, 0.0f);
  for (int a = 1; a <= p.nrec; ++a)
    for (int b = 1; b <= p.nrec; ++b)
      for (std::size_t l = 0; l < nl; ++l) {
        const Link& link = p.links[l];
        const double o = value_of(p, p.own, a, static_cast<int>(l));
        const double q = value_of(p, p.prev, b, static_cast<int>(l));
        if (std::isnan(o) || std::isnan(q)) continue;
        const std::size_t at_a = static_cast<std::size_t>(a) * nl + l;
        const std::size_t at_b = static_cast<std::size_t>(b) * nl + l;
        const std::size_t cell = static_cast<std::size_t>(a) * n1 + static_cast<std::size_t>(b);
        for (std::size_t s = 0; s < nt; ++s) {
          if (!used[s]) continue;
          const double single = so[at_a * nt + s] + sq[at_b * nt + s];
          t.pair[s * n1 * n1 + cell] += static_cast<float>(
              pair_from(terms, o, q, link.carbon, link.sigma, slot_type[s], so[at_a * nt + s],
                        sq[at_b * nt + s], bo[at_a], bq[at_b]) -
              single);
        }
      }
}

// The deviations of each record's own CA and C' from each slot's type (docs/refinement.md), and
// the coefficients of the log ratio of a correlated pair of standard normals to two independent.
void fill_context(const Problem& p, const LikelihoodParams& params,
                  const std::vector<int>& slot_type, Tables& t) {
  std::vector<int> context_links;
  for (std::size_t l = 0; l < p.links.size(); ++l)
    if ((p.links[l].carbon == kCA || p.links[l].carbon == kC) &&
        static_cast<int>(context_links.size()) < Tables::kMaxContext)
      context_links.push_back(static_cast<int>(l));
  // With CB links the types and links decide nearly everywhere, and the term's misfit (at the
  // ends of helices and strands) did more harm than its information did good: measured, it made
  // a wrong assignment of clean ubiquitin lists score above the truth.
  const bool cb =
      std::any_of(p.links.begin(), p.links.end(), [](const Link& l) { return l.carbon == kCB; });
  const double rho = cb ? 0.0 : params.neighbour_correlation;
  t.ncontext = rho > 0 && rho < 1 ? static_cast<int>(context_links.size()) : 0;
  const std::size_t n1 = static_cast<std::size_t>(p.nrec) + 1,
                    nc = static_cast<std::size_t>(t.ncontext);
  t.dev.assign(slot_type.size() * n1 * nc, 0.0f);
  t.seen.assign(t.dev.size(), 0.0f);
  if (t.ncontext == 0) return;
  const double q = 1 - rho * rho;
  t.c0 = -0.5 * std::log(q);
  t.k = 0.5 * rho * rho / q;
  t.h = rho / q;
  for (std::size_t s = 0; s < slot_type.size(); ++s)
    for (int k = 1; k <= p.nrec; ++k)
      for (std::size_t c = 0; c < nc; ++c) {
        const Link& link = p.links[static_cast<std::size_t>(context_links[c])];
        const double v = value_of(p, p.own, k, context_links[c]);
        double mean = 0, sd = 0;
        if (slot_type[s] < 0 || std::isnan(v) || !type_stats(slot_type[s], link.carbon, mean, sd) ||
            sd <= 0)
          continue;
        const std::size_t at = (s * n1 + static_cast<std::size_t>(k)) * nc + c;
        t.dev[at] = static_cast<float>((v - mean) / sd);
        t.seen[at] = 1.0f;
      }
}

}  // namespace

Tables make_tables(const Problem& p, const LikelihoodParams& params) {
  const Terms terms = make_terms(p, params);
  Tables t;
  t.nrec = p.nrec;
  const std::vector<int> slot_type = assign_slots(p, t);
  fill_single_tables(p, terms, params, slot_type, t);
  fill_pair_table(p, terms, slot_type, t);
  fill_context(p, params, slot_type, t);
  return t;
}

double total_score(const Tables& t, const std::vector<int>& a) {
  double sum = 0;
  const int nres = static_cast<int>(a.size()) - 2;
  for (int i = 1; i <= nres; ++i)
    sum += position_score(t, a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(i) + 1], i);
  return sum;
}

}  // namespace xpassign::refine
