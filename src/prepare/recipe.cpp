/*
 * Judges how ambiguously records link to the residue before, and scales the search's settings to
 * the protein. The degeneracy count tests record pairs through the connection rows of one pair of
 * data sets. Separately, a recipe gets its attempts from the residue and data set counts; that
 * recipe then feeds both the run time estimate and the answers text.
 */
#include "prepare/recipe.h"

#include <algorithm>

#include "formats/answers.h"

namespace xpassign::prepare {

namespace {

// Columns count from 1, and an atom other than H or N gets the carbon tolerance.
double column_tolerance(const DataSet& set, int col, const Tolerances& tol) {
  const int atom = set.columns[static_cast<std::size_t>(col - 1)];
  return atom == kH ? tol.h : atom == kN ? tol.n : tol.c;
}

// Record `q` of set b agrees with record `r` of set a on every row that both show; false when
// they share none.
bool fits_before(const Prepared& p, const std::vector<Connection>& rows, std::size_t r,
                 std::size_t q, const Tolerances& tol) {
  int shared = 0;
  for (const Connection& row : rows) {
    const DataSet& a = p.sets[static_cast<std::size_t>(row.set_a - 1)];
    const DataSet& b = p.sets[static_cast<std::size_t>(row.set_b - 1)];
    const double x = a.records[r].value[static_cast<std::size_t>(row.col_a - 1)];
    const double y = b.records[q].value[static_cast<std::size_t>(row.col_b - 1)];
    if (std::isnan(x) || std::isnan(y)) continue;
    ++shared;
    // Both shifts carry an error, so their difference may reach sqrt(2) times the tolerance: 0.4
    // allows about 0.57.
    if (std::fabs(x - y) > std::sqrt(2.0) * column_tolerance(a, row.col_a, tol)) return false;
  }
  return shared > 0;
}

}  // namespace

LinkDegeneracy link_degeneracy(const Prepared& prepared, const Tolerances& tol) {
  // The rows to the residue before, of the first pair of data sets that has any.
  std::vector<Connection> rows;
  for (const Connection& row : prepared.connections) {
    if (row.offset != -1) continue;
    // One pair only, because r and q index the records of the same two sets in every row.
    if (rows.empty() || (row.set_a == rows[0].set_a && row.set_b == rows[0].set_b))
      rows.push_back(row);
  }
  LinkDegeneracy out;
  if (rows.empty()) return out;
  const auto na = prepared.sets[static_cast<std::size_t>(rows[0].set_a - 1)].records.size();
  const auto nb = prepared.sets[static_cast<std::size_t>(rows[0].set_b - 1)].records.size();
  std::vector<int> counts;
  for (std::size_t r = 0; r < na; ++r) {
    int fitting = 0;
    bool shows = false;
    for (const Connection& row : rows) {
      const DataSet& a = prepared.sets[static_cast<std::size_t>(row.set_a - 1)];
      shows = shows || !std::isnan(a.records[r].value[static_cast<std::size_t>(row.col_a - 1)]);
    }
    // Left out altogether, so such records don't pull the mean down as zeros.
    if (!shows) continue;
    for (std::size_t q = 0; q < nb; ++q) {
      // Within one set a record could otherwise count as its own predecessor.
      if (rows[0].set_a == rows[0].set_b && q == r) continue;
      fitting += fits_before(prepared, rows, r, q, tol) ? 1 : 0;
    }
    counts.push_back(fitting);
  }
  if (counts.empty()) return out;
  out.records = static_cast<int>(counts.size());
  double sum = 0;
  for (const int c : counts) {
    sum += c;
    out.unique += c == 1 ? 1 : 0;
  }
  out.mean = sum / static_cast<double>(counts.size());
  // This reorders counts; for an even number the upper middle is taken, so 1, 2, 4, 7 gives 4.
  std::nth_element(counts.begin(), counts.begin() + static_cast<long>(counts.size() / 2),
                   counts.end());
  out.median = counts[counts.size() / 2];
  return out;
}

Recipe recipe_for(int nres, const Prepared& prepared) {
  Recipe r;
  const int nsets = static_cast<int>(prepared.sets.size());
  const long want = 1300L * std::max(nres, 20) * nsets;
  // Rounded up to a multiple of 10000, then capped: 76 residues and 3 sets want 296400 and get
  // 300000.
  r.nattempt = static_cast<int>(std::min(2000000L, (want + 9999) / 10000 * 10000));
  return r;
}

double expected_seconds(const Recipe& recipe, double attempts_per_second) {
  // The cast comes first so that the product is a double; 10 * 1000 * 300000 would overflow a
  // 32-bit int.
  return static_cast<double>(recipe.nrun) * recipe.nstep * recipe.nattempt / attempts_per_second;
}

std::string answers_text(const Recipe& recipe, const Prepared& prepared) {
  AnswerValues answers;
  answers.sequence_file = "sequence.txt";
  // Keeps the order of the sets, which connections refer to by position.
  for (const DataSet& set : prepared.sets) answers.crosspeak_files.push_back(set.file);
  answers.connection_file = "connect.txt";
  answers.seed = recipe.seed;
  // 8 is the 4 by 2 weights taken row by row, and must follow the array's shape.
  std::copy(&recipe.weight[0][0], &recipe.weight[0][0] + 8, &answers.weight[0][0]);
  answers.nstep = recipe.nstep;
  answers.nattempt = recipe.nattempt;
  answers.nrun = recipe.nrun;
  answers.base_name = "rslt_";
  answers.misc_name = "misc.txt";
  return answers_file_text(answers);
}

}  // namespace xpassign::prepare
