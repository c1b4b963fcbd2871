// The likelihood of an assignment given the shifts: how well each linked pair of carbons agrees
// against their scatter, how well each record's carbons fit its residue's type, with missing peaks
// and stray peaks allowed for. Scores are natural logs of likelihood ratios against records
// placed at random, so an empty residue scores 0.
#pragma once

#include <cstddef>
#include <vector>

#include "refine/problem.h"

namespace xpassign::refine {

struct LikelihoodParams {
  double p_missing = 0.1;      // a carbon its type has is not seen in the record
  double p_stray = 0.05;       // one value of a linked pair belongs to another atom or is noise
  double p_artefact = 0.02;    // a record shows a carbon its type does not have (a glycine CB)
  double record_prior = 0.95;  // a record is a residue's spin system, not a collection of noise
  // Neighbours share their secondary structure, so their CA (and C') deviations from their types'
  // means go together: the correlation of those of residues i and i + 1 (in sds of the types;
  // 0.40-0.64 for CA and 0.41-0.77 for C' in eight proteins of measured shifts). 0: independent.
  // Counted only where no link is of CB (docs/refinement.md).
  double neighbour_correlation = 0.5;
};

// Everything the search reads, as tables: the position score of residue i is
// own[A][t] + prev[B][t] + pair[A][B][t] for A the record at i, B the record at i + 1 (0 for
// none) and t the type slot of residue i, plus the term of the two records' deviations from
// their residues' types (slots t and u, that of residue i + 1) going together.
struct Tables {
  int nrec = 0;
  int ntype = 0;          // type slots: the types of the sequence, then one for unknown
  std::vector<int> slot;  // residue r at r: its type slot (index 0 and nres + 1 unused)
  // Slot by slot, so that the scores of one residue lie together: own[t * (nrec + 1) + k],
  // k = 0..nrec (k = 0 all zeros); pair[(t * (nrec + 1) + A) * (nrec + 1) + B], float: it is large.
  std::vector<double> own, prev;
  std::vector<float> pair;
  // The deviations: per slot, record and carbon c < ncontext, dev[(t * (nrec + 1) + k) *
  // ncontext + c] the record's own value of c in sds from the slot type's mean, 0 where unseen,
  // and seen[...] 1 where seen. A pair seen both adds c0 - k (x^2 + y^2) + h x y.
  static constexpr int kMaxContext = 2;
  int ncontext = 0;
  std::vector<float> dev, seen;
  double c0 = 0, k = 0, h = 0;
};

inline double context_score(const Tables& t, int a, int slot_a, int b, int slot_b) {
  const std::size_t n1 = static_cast<std::size_t>(t.nrec) + 1,
                    nc = static_cast<std::size_t>(t.ncontext);
  const std::size_t at = (static_cast<std::size_t>(slot_a) * n1 + static_cast<std::size_t>(a)) * nc;
  const std::size_t bt = (static_cast<std::size_t>(slot_b) * n1 + static_cast<std::size_t>(b)) * nc;
  double sum = 0;
  for (std::size_t c = 0; c < nc; ++c) {
    const double x = t.dev[at + c], y = t.dev[bt + c];
    sum += double(t.seen[at + c] * t.seen[bt + c]) * (t.c0 - t.k * (x * x + y * y) + t.h * x * y);
  }
  return sum;
}

Tables make_tables(const Problem& p, const LikelihoodParams& params);

// The score of residue r holding record a, r + 1 holding b.
inline double position_score(const Tables& t, int a, int b, int r) {
  const std::size_t n1 = static_cast<std::size_t>(t.nrec) + 1;
  const int slot = t.slot[static_cast<std::size_t>(r)];
  const std::size_t base = static_cast<std::size_t>(slot) * n1;
  return t.own[base + a] + t.prev[base + b] + t.pair[(base + a) * n1 + b] +
         context_score(t, a, slot, b, t.slot[static_cast<std::size_t>(r) + 1]);
}

// The score of a whole assignment: record of residue r at a[r], a[0] = a[nres + 1] = 0.
double total_score(const Tables& t, const std::vector<int>& a);

// Single terms, exposed for the tests: the log-likelihood ratio of one value v of `carbon` at a
// residue of type row `type` (prepare's table; -1 unknown), NaN meaning not seen; and of a linked
// pair seen both (own o at residue i, prev q from the record at i + 1).
struct Terms {
  const Problem* problem;
  LikelihoodParams params;
  std::vector<double> composition;  // share of each type row in the sequence
};
double single_term(const Terms& terms, double v, int carbon, double sigma, int type);
double pair_term(const Terms& terms, double o, double q, int carbon, double sigma, int type);
Terms make_terms(const Problem& p, const LikelihoodParams& params);
// The record's own amide N at a residue of type row `type`, against the sequence's mixture.
double amide_term(const Terms& terms, double v, double sigma, int type);

}  // namespace xpassign::refine
