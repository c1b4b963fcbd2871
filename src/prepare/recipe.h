// The answers for the assignment program's dialogue: a recipe scaled to the protein.
#pragma once

#include <string>
#include <vector>

#include "prepare/layout.h"

namespace xpassign::prepare {

struct Recipe {
  int seed = 12345;
  float weight[4][2] = {{0.5f, 5.0f}, {0.75f, 7.5f}, {0.05f, 0.5f}, {0.3f, 3.0f}};
  int nstep = 1000;
  int nattempt = 0;
  int nrun = 10;
};

// Attempts per step grow with the records to place; everything else is fixed.
Recipe recipe_for(int nres, const Prepared& prepared);

// The run time at the given speed of the search.
double expected_seconds(const Recipe& recipe, double attempts_per_second);

std::string answers_text(const Recipe& recipe, const Prepared& prepared);

}  // namespace xpassign::prepare
