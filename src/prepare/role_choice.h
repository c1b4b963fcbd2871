// The atoms one experiment's peaks at a root give, chosen together: each peak is weighed by how
// well it agrees with what the other experiments show, its sign, the strength of a residue's own
// peaks over those of the residue before, and the typical shifts of the residue types.
#pragma once

#include <array>
#include <vector>

#include "prepare/spin_systems.h"

namespace xpassign::prepare {

struct RolePeak {
  double shift = 0, height = 0;
  int sign = 0;      // +1 the sign of a CB peak, -1 that of a CA peak, 0 when the list tells none
  double doubt = 0;  // what giving the peak an atom costs (the marks of an artefact)
};

struct RoleProblem {
  std::vector<RolePeak> peaks;  // strongest first
  std::vector<int> atoms;       // the atoms the experiment shows (kCA, kCB, kCAm1, kCBm1)
  // Per atom the shifts the other experiments give it (any of them may be the one).
  std::array<std::vector<double>, kAtomCount> reference;
  double wc = 0.4;  // carbon agreement window
};

// Per peak the atom it gives, -1 for a peak left over.
std::vector<int> choose_roles(const RoleProblem& problem);

// The cost choose_roles weighs: how badly the peaks fit the atoms given them (per peak the atom,
// -1 for left over); lower is better.
double role_cost(const RoleProblem& problem, const std::vector<int>& atom_of);

}  // namespace xpassign::prepare
