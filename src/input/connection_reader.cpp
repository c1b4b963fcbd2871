/*
 * Reads the connection table: a row count, then that many rows of five integers. Each row is
 * checked against the model before it is kept, so the data sets and their column counts must
 * already be in the model. Numbers in the table are 1-based, and so is the row number in messages.
 */
#include "input/connection_reader.h"

#include <string>

#include "io/free_form_read.h"

namespace xpassign {

namespace {

[[noreturn]] void bad_row(const InputChannel& file, std::size_t row, const char* field,
                          std::int32_t value, const std::string& allowed) {
  fail_reading(file, "connection row " + std::to_string(row) + ": " + field + " " +
                         std::to_string(value) + " is outside " + allowed);
}

void check_row(const InputChannel& file, const Model& model, std::size_t i,
               const ConnectionRow& row) {
  const std::string sets = "1.." + std::to_string(model.nspec);
  // Both set numbers must pass before the lines below use them as indexes into the model's
  // spectra.
  if (row.set_a < 1 || row.set_a > model.nspec) bad_row(file, i, "set_a", row.set_a, sets);
  if (row.set_b < 1 || row.set_b > model.nspec) bad_row(file, i, "set_b", row.set_b, sets);
  const std::int32_t nshift_a = model.spectrum[static_cast<std::size_t>(row.set_a - 1)].nshift;
  const std::int32_t nshift_b = model.spectrum[static_cast<std::size_t>(row.set_b - 1)].nshift;
  // The limit belongs to the row's own data set: if set_a has 3 shifts, col_a may be 1 to 3,
  // whatever set_b has.
  if (row.col_a < 1 || row.col_a > nshift_a) {
    bad_row(file, i, "col_a", row.col_a, "1.." + std::to_string(nshift_a));
  }
  if (row.col_b < 1 || row.col_b > nshift_b) {
    bad_row(file, i, "col_b", row.col_b, "1.." + std::to_string(nshift_b));
  }
  if (row.offset < -1 || row.offset > 1) bad_row(file, i, "offset", row.offset, "-1, 0, 1");
}

}  // namespace

ConnectionTable read_connection_file(InputChannel& file, const Model& model) {
  ConnectionTable table;
  std::int32_t nconn = 0;
  ReadItem count = integer_item(nconn);
  free_form_read(file, {&count, 1});
  // Rows are kept as they are read, so a count the file cannot back ends in end of file.
  for (std::int32_t i = 1; i <= nconn; ++i) {
    ConnectionRow row;
    // The order of the items is the order of the columns in the file.
    ReadItem items[5] = {integer_item(row.set_a), integer_item(row.set_b), integer_item(row.col_a),
                         integer_item(row.col_b), integer_item(row.offset)};
    free_form_read(file, items);
    check_row(file, model, static_cast<std::size_t>(i), row);
    table.rows.push_back(row);
  }
  return table;
}

}  // namespace xpassign
