#include "refine/chains.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace xpassign::refine {

namespace {

std::size_t at(const Problem& p, int a, int b) {
  return static_cast<std::size_t>(a - 1) * static_cast<std::size_t>(p.nrec) +
         static_cast<std::size_t>(b - 1);
}

int find_root(std::vector<int>& parent, int k) {
  while (parent[static_cast<std::size_t>(k)] != k)
    k = parent[static_cast<std::size_t>(k)] =
        parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(k)])];
  return k;
}

bool free_record(const Problem& p, int k) {
  return p.fixed_owner[static_cast<std::size_t>(k - 1)] == 0;
}

// The score of positions lo..hi (clipped to the sequence) of assignment a.
double range_score(const Problem& p, const Tables& t, const std::vector<int>& a, int lo, int hi) {
  double sum = 0;
  for (int r = std::max(lo, 1); r <= std::min(hi, p.nres); ++r)
    sum += position_score(t, a[static_cast<std::size_t>(r)], a[static_cast<std::size_t>(r) + 1], r);
  return sum;
}

// Where `chain` fits in a: its best free place (0 when none), the gain there and the gain of the
// second best place.
struct Place {
  int where = 0;
  double gain = -INFINITY, second = -INFINITY;
};

Place best_place(const Problem& p, const Tables& t, std::vector<int>& a,
                 const std::vector<int>& chain) {
  const int m = static_cast<int>(chain.size());
  Place best;
  for (int i = 1; i + m - 1 <= p.nres; ++i) {
    bool fits = true;
    for (int j = 0; j < m && fits; ++j) {
      const int r = i + j, k = chain[static_cast<std::size_t>(j)];
      fits = a[static_cast<std::size_t>(r)] == 0 &&
             p.allowed[static_cast<std::size_t>(k - 1) * p.nres + (r - 1)] != 0;
    }
    if (!fits) continue;
    const double before = range_score(p, t, a, i - 1, i + m - 1);
    for (int j = 0; j < m; ++j)
      a[static_cast<std::size_t>(i + j)] = chain[static_cast<std::size_t>(j)];
    const double gain = range_score(p, t, a, i - 1, i + m - 1) - before;
    for (int j = 0; j < m; ++j) a[static_cast<std::size_t>(i + j)] = 0;
    if (gain > best.gain + 1e-12) {
      best.second = best.gain;
      best.where = i;
      best.gain = gain;
    } else if (gain > best.second) {
      best.second = gain;
    }
  }
  return best;
}

// Splits chain `c` of `pending` at its weakest link.
void split_weakest(const Problem& p, const std::vector<double>& gains,
                   std::vector<std::vector<int>>& pending, std::size_t c) {
  std::vector<int> chain = std::move(pending[c]);
  pending.erase(pending.begin() + static_cast<long>(c));
  std::size_t cut = 1;  // the pieces are chain[0, cut) and chain[cut, end)
  for (std::size_t j = 2; j < chain.size(); ++j)
    if (gains[at(p, chain[j - 1], chain[j])] < gains[at(p, chain[cut - 1], chain[cut])]) cut = j;
  pending.emplace_back(chain.begin(), chain.begin() + static_cast<long>(cut));
  pending.emplace_back(chain.begin() + static_cast<long>(cut), chain.end());
}

}  // namespace

std::vector<double> link_gains(const Problem& p, const LikelihoodParams& params) {
  const Terms terms = make_terms(p, params);
  std::vector<double> gains(static_cast<std::size_t>(p.nrec) * static_cast<std::size_t>(p.nrec),
                            0.0);
  for (int a = 1; a <= p.nrec; ++a)
    for (int b = 1; b <= p.nrec; ++b) {
      if (a == b) continue;
      double sum = 0;
      for (int l = 0; l < static_cast<int>(p.links.size()); ++l) {
        const Link& link = p.links[static_cast<std::size_t>(l)];
        const double o = value_of(p, p.own, a, l), q = value_of(p, p.prev, b, l);
        if (!std::isnan(o) && !std::isnan(q))
          sum += pair_term(terms, o, q, link.carbon, link.sigma, -1);
      }
      gains[at(p, a, b)] = sum;
    }
  return gains;
}

std::vector<std::vector<int>> link_chains(const Problem& p, const std::vector<double>& gains,
                                          double margin) {
  // Per record: its best successor and predecessor, with the gains of the best and second best.
  const std::size_t n1 = static_cast<std::size_t>(p.nrec) + 1;
  std::vector<int> succ(n1, 0), pred(n1, 0);
  std::vector<double> succ1(n1, 0), succ2(n1, 0), pred1(n1, 0), pred2(n1, 0);
  const auto offer = [](int k, double g, int& best, double& g1, double& g2) {
    if (g > g1)
      g2 = g1, g1 = g, best = k;
    else if (g > g2)
      g2 = g;
  };
  for (int a = 1; a <= p.nrec; ++a)
    for (int b = 1; b <= p.nrec; ++b) {
      if (a == b || !free_record(p, a) || !free_record(p, b)) continue;
      const double g = gains[at(p, a, b)];
      offer(b, g, succ[static_cast<std::size_t>(a)], succ1[static_cast<std::size_t>(a)],
            succ2[static_cast<std::size_t>(a)]);
      offer(a, g, pred[static_cast<std::size_t>(b)], pred1[static_cast<std::size_t>(b)],
            pred2[static_cast<std::size_t>(b)]);
    }
  // A link joins when each is the other's best by a clear margin: a chain of them is what the
  // links alone decide, and a wrong join costs more than a missing one (the search adds those).
  std::vector<int> next(n1, 0), prev(n1, 0), parent(n1);
  std::iota(parent.begin(), parent.end(), 0);
  for (int a = 1; a <= p.nrec; ++a) {
    const int b = succ[static_cast<std::size_t>(a)];
    if (b == 0 || pred[static_cast<std::size_t>(b)] != a) continue;
    const double g = gains[at(p, a, b)];
    if (g - std::max(succ2[static_cast<std::size_t>(a)], pred2[static_cast<std::size_t>(b)]) <
        margin)
      continue;
    const int ra = find_root(parent, a), rb = find_root(parent, b);
    if (ra == rb) continue;  // b is the head of a's own chain: a cycle
    parent[static_cast<std::size_t>(ra)] = rb;
    next[static_cast<std::size_t>(a)] = b;
    prev[static_cast<std::size_t>(b)] = a;
  }
  std::vector<std::vector<int>> chains;
  for (int k = 1; k <= p.nrec; ++k) {
    if (prev[static_cast<std::size_t>(k)] != 0 || !free_record(p, k)) continue;
    chains.emplace_back();
    for (int c = k; c != 0; c = next[static_cast<std::size_t>(c)]) chains.back().push_back(c);
  }
  return chains;
}

std::vector<int> chain_start(const Problem& p, const Tables& t, const std::vector<double>& gains,
                             double margin) {
  std::vector<std::vector<int>> pending = link_chains(p, gains, margin);
  std::vector<int> a(static_cast<std::size_t>(p.nres) + 2, 0);
  for (int r = 1; r <= p.nres; ++r)
    a[static_cast<std::size_t>(r)] = p.fixed[static_cast<std::size_t>(r - 1)];
  // The chain whose best place stands out most from its second goes first: a chain's place is
  // told by the types of all its residues and the links to what is placed already, so the
  // decided ones go down first and narrow the places left for the rest.
  while (!pending.empty()) {
    std::size_t pick = pending.size();
    Place chosen;
    double margin = -INFINITY;
    std::size_t unplaceable = pending.size();
    for (std::size_t c = 0; c < pending.size(); ++c) {
      const Place place = best_place(p, t, a, pending[c]);
      if (place.where == 0 || place.gain <= 0) {
        if (unplaceable == pending.size()) unplaceable = c;
        continue;
      }
      const double m = place.gain - std::max(place.second, 0.0);
      if (m > margin + 1e-12) pick = c, chosen = place, margin = m;
    }
    if (unplaceable != pending.size()) {
      // A chain that fits nowhere: its pieces may (a single record is dropped).
      if (pending[unplaceable].size() < 2)
        pending.erase(pending.begin() + static_cast<long>(unplaceable));
      else
        split_weakest(p, gains, pending, unplaceable);
      continue;
    }
    if (pick == pending.size()) break;
    for (std::size_t j = 0; j < pending[pick].size(); ++j)
      a[static_cast<std::size_t>(chosen.where) + j] = pending[pick][j];
    pending.erase(pending.begin() + static_cast<long>(pick));
  }
  return a;
}

std::vector<std::vector<int>> chain_starts(const Problem& p, const Tables& t,
                                           const LikelihoodParams& params) {
  const std::vector<double> gains = link_gains(p, params);
  std::vector<std::vector<int>> starts;
  for (double margin : kJoinMargins) starts.push_back(chain_start(p, t, gains, margin));
  return starts;
}

}  // namespace xpassign::refine
