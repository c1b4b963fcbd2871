// Spin systems from raw peak lists: roots (amide H, N), the peaks of the 3D lists joined to the
// nearest root, and each joined peak's carbon classified as an atom of the residue or of the one
// before it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "peaklists/peak_list.h"

namespace xpassign::prepare {

// The values a spin system can hold: its amide H and N, the carbons of its own residue and
// those of the residue before it (suffix -1).
enum Atom { kH, kN, kCA, kCB, kC, kCAm1, kCBm1, kCm1, kAtomCount };
const char* atom_name(int atom);  // "H", "N", "CA", "CB", "C", "CA-1", "CB-1", "C-1"

// Tolerances per nucleus (ppm), as the crosspeak files carry them. Two positions agree when they
// differ by at most tolerance x sqrt(2), the agreement test of two values with this tolerance.
struct Tolerances {
  double h = 0.03, n = 0.3, c = 0.3;
};

struct PeakRef {
  int list = -1;  // index into the peak lists; -1 for none
  int peak = -1;  // index into that list's peaks
  bool operator==(const PeakRef&) const = default;
};

// Where the H, N and carbon dimensions of a list are (-1 for none).
struct Axes {
  int h = -1, n = -1, c = -1;
};
Axes axes_of(const peaks::PeakList& list);

// One peak that went into a spin system; carbon is the atom its carbon dimension gave (-1 for
// an HSQC peak).
struct Member {
  PeakRef ref;
  int carbon = -1;
};

struct Root {
  PeakRef ref;  // the peak it grew from
  double h = 0, n = 0;
  bool from_3d = false;  // made of 3D peaks that were near no HSQC peak
};

struct SpinSystem {
  int root = -1;                         // index into Grouping::roots
  std::array<double, kAtomCount> value;  // the mean of the peaks that gave each atom; NaN if none
  std::array<int, kAtomCount> count{};   // how many peaks gave each atom
  std::vector<Member> members;
};

struct Ambiguity {
  PeakRef peak;
  int root = -1, other = -1;  // joined root and the other root within the tolerances
};

struct Grouping {
  int root_list = -1;  // the list the roots came from
  std::vector<Root> roots;
  std::vector<SpinSystem> systems;            // roots that got at least one carbon, in root order
  std::vector<int> empty_roots;               // roots without any carbon
  std::vector<std::array<int, 2>> nh2_pairs;  // side-chain NH2: two carbon-less roots of one 15N
  std::vector<int> nh2_lone;                  // an NH2 proton whose partner is missing
  std::vector<PeakRef> unjoined;              // 3D peaks near no root
  std::vector<PeakRef> surplus;               // joined peaks beyond what the experiment shows
  std::vector<PeakRef> duplicates;            // root-list peaks on top of an earlier one
  std::vector<Ambiguity> ambiguous;
  int moved = 0;    // contested peaks moved when both roots' spin systems then fit better
  int merged = 0;   // roots of 3D peaks found a fragment of another root's amide and joined to it
  int swapped = 0;  // pairs of HSQC roots that changed places, their spin systems' peaks nearer
  int lone = 0;     // spin systems of a single 3D peak left over (artefacts)
  int adopted = 0;  // roots of 3D peaks that took an HSQC peak without carbons just beyond reach
  std::vector<double> carbon_differences;  // one carbon seen in two experiments at one root
  std::array<int, kAtomCount> showing{};   // per atom: how many of the lists' experiments show it
  std::vector<std::array<double, 2>> offset;  // per list: H and N referencing offset to the roots
};

// How many of the experiments of the lists can show each atom.
std::array<int, kAtomCount> experiments_showing(const std::vector<peaks::PeakList>& lists);

// Lists must have their H and N axes (and a carbon axis when 3D); see axes_of. A 3D list's amide
// positions are first moved by its referencing offset against the roots (the median deviation
// of its peaks), as spectra referenced a little apart need.
Grouping group_spin_systems(const std::vector<peaks::PeakList>& lists, const Tolerances& tol);

// The H and N deviations of 3D peaks from the nearest root within a wide window, to estimate
// the tolerances from; peaks that carry their root's position exactly (copied from the HSQC by
// the picking program) tell nothing of the scatter and are only counted.
struct RootDeviations {
  std::vector<double> dh, dn;
  int copied = 0;
};
RootDeviations root_deviations(const std::vector<peaks::PeakList>& lists, const Tolerances& tol);

}  // namespace xpassign::prepare
