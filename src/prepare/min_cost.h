// A general minimum-cost assignment.
#pragma once

#include <vector>

namespace xpassign::prepare {

// Minimum-cost assignment of rows to columns (rows <= columns), cost[i][j]; returns the column
// of each row. Shortest augmenting paths with potentials.
std::vector<int> min_cost_assignment(const std::vector<std::vector<double>>& cost);

}  // namespace xpassign::prepare
