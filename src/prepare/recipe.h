// The answers for the assignment program's dialogue: a recipe scaled to the protein.
#pragma once

#include <string>
#include <vector>

#include "prepare/layout.h"
#include "prepare/spin_systems.h"

namespace xpassign::prepare {

struct Recipe {
  int seed = 12345;
  float weight[4][2] = {{0.5f, 5.0f}, {0.75f, 7.5f}, {0.05f, 0.5f}, {0.3f, 3.0f}};
  int nstep = 1000;
  int nattempt = 0;
  int nrun = 10;
};

// How many records could follow one another by their carbons: per record that shows carbons of
// the residue before, the records whose own carbons agree with them (every shared column within
// the agreement test). Lists without a CB experiment link by CA (and C) alone, and many records
// then fit one place.
struct LinkDegeneracy {
  int records = 0;  // records with carbons of the residue before
  double mean = 0;  // records fitting as the one before, on average
  int median = 0;
  int unique = 0;  // records that exactly one record fits
};
LinkDegeneracy link_degeneracy(const Prepared& prepared, const Tolerances& tol);

// Attempts per step grow with the records to place; everything else is fixed.
Recipe recipe_for(int nres, const Prepared& prepared);

// The run time at the given speed of the search.
double expected_seconds(const Recipe& recipe, double attempts_per_second);

std::string answers_text(const Recipe& recipe, const Prepared& prepared);

}  // namespace xpassign::prepare
