// Connection tables, as the core reads them (input/connection_reader.h): the number of rows, then
// one row "set_a set_b col_a col_b offset" a line.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"

namespace xpassign {

std::string connection_table_text(const std::vector<ConnectionRow>& rows);

}  // namespace xpassign
