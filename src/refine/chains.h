// A start built from the links alone: records joined into chains by their best links, the chains
// laid on the sequence where their residue types fit best. Where the links are weak and many
// (lists without CB) an annealing from the runs' results stays in a far local optimum; this start
// begins close to where the links lead.
#pragma once

#include <vector>

#include "refine/likelihood.h"
#include "refine/problem.h"

namespace xpassign::refine {

// How well record b follows record a, whatever the residue types: the sum of the links' pair
// terms (0 where a value is missing), at next[(a - 1) * nrec + (b - 1)].
std::vector<double> link_gains(const Problem& p, const LikelihoodParams& params);

// The chains: a joined to b when b is a's best successor and a b's best predecessor, by at least
// `margin` over either's second best, and no cycle closes. Records given in advance stay out.
std::vector<std::vector<int>> link_chains(const Problem& p, const std::vector<double>& gains,
                                          double margin);

// An assignment (a[0] = a[nres + 1] = 0): records given in advance in place, then chain after
// chain on free residues its labels allow, the one whose best place stands out most from its
// second first (a chain that fits nowhere is split at its weakest link).
std::vector<int> chain_start(const Problem& p, const Tables& t, const std::vector<double>& gains,
                             double margin);

// The join margins of the starts: the best margin differs from list to list (measured on
// prolactin without CB: 0.5 and 1 gave the best ends, 3 and more chains too short to place).
inline constexpr double kJoinMargins[] = {0.5, 1.0, 2.0};

// One chain start per join margin.
std::vector<std::vector<int>> chain_starts(const Problem& p, const Tables& t,
                                           const LikelihoodParams& params);

}  // namespace xpassign::refine
