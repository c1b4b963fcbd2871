/*
 * Writes the connection rows in the order given, under a line with their count; an empty list
 * gives just the line "0".
 */
#include "formats/connection_table.h"

namespace xpassign {

std::string connection_table_text(const std::vector<ConnectionRow>& rows) {
  std::string text = std::to_string(rows.size()) + "\n";
  for (const ConnectionRow& c : rows)
    text += std::to_string(c.set_a) + " " + std::to_string(c.set_b) + " " +
            std::to_string(c.col_a) + " " + std::to_string(c.col_b) + " " +
            std::to_string(c.offset) + "\n";
  return text;
}

}  // namespace xpassign
