/*
 * Assigns rows to columns at least total cost by adding one row at a time: the row enters at dummy
 * column 0, a search over reduced costs reaches a free column, and the matches along that path are
 * shifted.
 */
#include "prepare/min_cost.h"

#include <cmath>

namespace xpassign::prepare {

std::vector<int> min_cost_assignment(const std::vector<std::vector<double>>& cost) {
  const int n = static_cast<int>(cost.size());
  const int m = n ? static_cast<int>(cost[0].size()) : 0;
  std::vector<double> u(n + 1, 0.0), v(m + 1, 0.0);
  std::vector<int> row_of(m + 1, 0), way(m + 1, 0);
  for (int i = 1; i <= n; ++i) {
    row_of[0] = i;
    int j0 = 0;
    std::vector<double> low(m + 1, INFINITY);
    std::vector<bool> used(m + 1, false);
    do {
      used[j0] = true;
      const int i0 = row_of[j0];
      double delta = INFINITY;
      int j1 = 0;
      for (int j = 1; j <= m; ++j) {
        if (used[j]) continue;
        const double c = cost[i0 - 1][j - 1] - u[i0] - v[j];
        if (c < low[j]) low[j] = c, way[j] = j0;
        if (low[j] < delta) delta = low[j], j1 = j;
      }
      for (int j = 0; j <= m; ++j) {
        if (used[j]) {
          // Moving both potentials together keeps matched pairs at reduced cost zero, so later
          // searches can still extend by shortest paths.
          u[row_of[j]] += delta, v[j] -= delta;
        } else {
          low[j] -= delta;
        }
      }
      j0 = j1;
    } while (row_of[j0] != 0);
    do {
      // Walks back to column 0, each column taking over its predecessor's row.
      const int j1 = way[j0];
      row_of[j0] = row_of[j1];
      j0 = j1;
    } while (j0);
  }
  std::vector<int> column(n, -1);
  for (int j = 1; j <= m; ++j)
    if (row_of[j] > 0) column[row_of[j] - 1] = j - 1;
  return column;
}

}  // namespace xpassign::prepare
