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
  double p_missing = 0.1;    // a carbon its type has is not seen in the record
  double p_stray = 0.05;     // one value of a linked pair belongs to another atom or is noise
  double p_artefact = 0.02;  // a record shows a carbon its type does not have (a glycine CB)
  double record_prior = 0.95;  // a record is a residue's spin system, not a collection of noise
};

// Everything the search reads, as tables: the position score of residue i is
// own[A][t] + prev[B][t] + pair[A][B][t] for A the record at i, B the record at i + 1 (0 for
// none) and t the type slot of residue i.
struct Tables {
  int nrec = 0;
  int ntype = 0;                  // type slots: the types of the sequence, then one for unknown
  std::vector<int> slot;          // residue r at r: its type slot (index 0 and nres + 1 unused)
  // Slot by slot, so that the scores of one residue lie together: own[t * (nrec + 1) + k],
  // k = 0..nrec (k = 0 all zeros); pair[(t * (nrec + 1) + A) * (nrec + 1) + B], float: it is large.
  std::vector<double> own, prev;
  std::vector<float> pair;
};

Tables make_tables(const Problem& p, const LikelihoodParams& params);

inline double position_score(const Tables& t, int a, int b, int slot) {
  const std::size_t n1 = static_cast<std::size_t>(t.nrec) + 1;
  const std::size_t base = static_cast<std::size_t>(slot) * n1;
  return t.own[base + a] + t.prev[base + b] + t.pair[(base + a) * n1 + b];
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
