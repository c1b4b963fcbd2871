#include "prepare/recipe.h"

#include <algorithm>

#include "formats/answers.h"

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
  AnswerValues answers;
  answers.sequence_file = "sequence.txt";
  for (const DataSet& set : prepared.sets) answers.crosspeak_files.push_back(set.file);
  answers.connection_file = "connect.txt";
  answers.seed = recipe.seed;
  std::copy(&recipe.weight[0][0], &recipe.weight[0][0] + 8, &answers.weight[0][0]);
  answers.nstep = recipe.nstep;
  answers.nattempt = recipe.nattempt;
  answers.nrun = recipe.nrun;
  answers.base_name = "rslt_";
  answers.misc_name = "misc.txt";
  return answers_file_text(answers);
}

}  // namespace xpassign::prepare
