#include "prepare/recipe.h"

#include <algorithm>
#include <cstdio>

namespace xpassign::prepare {

Recipe recipe_for(int nres, const Prepared& prepared) {
  Recipe r;
  const int nsets = static_cast<int>(prepared.sets.size());
  const long want = 1300L * std::max(nres, 20) * nsets;
  r.nattempt = static_cast<int>(std::min(2000000L, (want + 9999) / 10000 * 10000));
  return r;
}

double expected_seconds(const Recipe& recipe, double attempts_per_second) {
  return static_cast<double>(recipe.nrun) * recipe.nstep * recipe.nattempt / attempts_per_second;
}

std::string answers_text(const Recipe& recipe, const Prepared& prepared) {
  std::string text = "sequence.txt\n" + std::to_string(prepared.sets.size()) + "\n";
  for (const DataSet& set : prepared.sets) text += set.file + "\n";
  text += "connect.txt\n" + std::to_string(recipe.seed) + "\n";
  char line[64];
  for (const auto& w : recipe.weight) {
    std::snprintf(line, sizeof line, "%g %g\n", w[0], w[1]);
    text += line;
  }
  text += std::to_string(recipe.nstep) + " " + std::to_string(recipe.nattempt) + "\n";
  text += std::to_string(recipe.nrun) + "\nrslt_\nmisc.txt\n";
  return text;
}

}  // namespace xpassign::prepare
