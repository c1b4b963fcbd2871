/*
 * Produces the text table of one finished run. write_result_file fixes a line layout from the
 * model, then fills two shared buffers, one for crosspeak numbers and one for values, and has
 * write_result_line print them once per residue and once per spare crosspeak. count_conflicts
 * decides whether a number is printed negative. The buffers are carried over from line to line, so
 * each loop has to overwrite or clear the slots it does not fill.
 */
#include "output/result_file.h"

#include <algorithm>
#include <vector>

#include "io/fatal.h"
#include "output/result_layout.h"

namespace xpassign {

std::string result_file_name(std::string_view base_name, std::int32_t irun) {
  std::string digits = std::to_string(irun);
  // Pads on the left to three digits: run 7 gives "007", while 1234 is already longer and stays as
  // it is.
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  std::string name(base_name);
  name += digits;
  name += ".txt";
  return name;
}

// Walks every connection row and lets read_row say whether the row concerns data set s, which
// residue offset and data set the partner has, and which columns to compare. A row counts only
// when the partner residue exists, has a crosspeak, and both values are present; a missing side is
// never a conflict. p must be a real crosspeak number, so the caller handles 0 first.
std::int32_t count_conflicts(const Model& model, const Assignment& a, std::int32_t r,
                             std::int32_t s, std::int32_t p) {
  const SpectrumRecord& own = model.spectrum[static_cast<std::size_t>(s - 1)];
  std::int32_t conflicts = 0;
  for (const ConnectionRow& row : model.connections.rows) {
    const RowReading rd = read_row(row, s);
    if (!rd.concerns) continue;
    const std::int32_t n = r + rd.step;
    // Residues run from 1 to nres, so a step off either end of the sequence has no partner.
    if (n < 1 || n > model.nres) continue;
    const std::int32_t q = assign(a, n, rd.partner_set);
    if (q == 0) continue;
    const SpectrumRecord& partner = model.spectrum[static_cast<std::size_t>(rd.partner_set - 1)];
    const float v = peak_value(own, p, rd.own_col);
    if (!value_present(v)) continue;
    const float u = peak_value(partner, q, rd.partner_col);
    if (!value_present(u)) continue;
    // Columns 1 to nshift hold the values, and the entry that goes with a value lies nshift
    // columns further on: with nshift 3, column 2 pairs with column 5. Each side uses its own
    // nshift, because the two data sets may differ in width.
    const float t = peak_value(own, p, rd.own_col + own.nshift);
    const float t2 = peak_value(partner, q, rd.partner_col + partner.nshift);
    if (!values_agree(v, t, u, t2)) ++conflicts;
  }
  return conflicts;
}

namespace {

// 16,777,216 characters. A usual line is far shorter: 3 data sets of 2 values take 6 + 3 x (4 + 8
// x 2) = 66.
constexpr std::int64_t max_line_length = std::int64_t{1} << 24;

// Every data set's block keeps the value fields of data set 1: a set with fewer value columns
// shows 0.0 in the rest, a set with more shows its first ones.
struct LineLayout {
  std::int32_t nspec = 0;
  std::int32_t nvalue = 0;
};

void write_result_line(OutputChannel& out, const LineLayout& layout, std::string_view code,
                       std::int32_t number, const std::vector<std::int32_t>& peak,
                       const std::vector<float>& values, std::string& line) {
  line.clear();
  add_text_field(line, code, result_code_width);
  add_integer_field(line, number, result_residue_width);
  for (std::int32_t s = 1; s <= layout.nspec; ++s) {
    add_integer_field(line, peak[static_cast<std::size_t>(s - 1)], result_peak_width);
    for (std::int32_t j = 0; j < layout.nvalue; ++j) {
      // The values lie set after set, nvalue to each. The index is formed in 32 bits, which is
      // enough because the line length limit also bounds nspec x nvalue.
      add_real_field(line, values[static_cast<std::size_t>((s - 1) * layout.nvalue + j)],
                     result_value_width, result_value_decimals);
    }
  }
  write_line(out, line);
}

// The first values of crosspeak p of data set sp, as many as the layout shows, 0.0 beyond its own.
void copy_values(const SpectrumRecord& sp, std::int32_t p, std::int32_t nvalue, float* dest) {
  // With nvalue 3 and nshift 2 the block becomes value 1, value 2, 0.0. Stopping at nshift matters
  // because the columns after it do not hold values.
  const std::int32_t own = std::min(nvalue, std::max(sp.nshift, 0));
  for (std::int32_t j = 0; j < nvalue; ++j) dest[j] = j < own ? peak_value(sp, p, j + 1) : 0.0f;
}

}  // namespace

void write_result_file(OutputChannel& out, const Model& model, const SearchState& state) {
  const Assignment& a = state.a;
  LineLayout layout;
  layout.nspec = std::max(model.nspec, 0);
  layout.nvalue = layout.nspec > 0 ? std::max(model.spectrum[0].nshift, 0) : 0;
  // A value column count in the millions (possible with no crosspeak in the first data set)
  // would make every line gigabytes long.
  const std::int64_t line_length = result_line_length(layout.nspec, layout.nvalue);
  // Has to come before the buffers below are sized from the same two counts.
  if (line_length > max_line_length) {
    fatal("writing", out.label,
          "a line of " + std::to_string(line_length) + " characters is longer than " +
              std::to_string(max_line_length));
  }
  std::vector<std::int32_t> peak(static_cast<std::size_t>(layout.nspec), 0);
  std::vector<float> values(
      static_cast<std::size_t>(layout.nspec) * static_cast<std::size_t>(layout.nvalue), 0.0f);
  std::string line;

  for (std::int32_t r = 1; r <= model.nres; ++r) {
    for (std::int32_t s = 1; s <= layout.nspec; ++s) {
      const std::int32_t p = assign(a, r, s);
      float* dest = values.data() + static_cast<std::size_t>((s - 1) * layout.nvalue);
      peak[static_cast<std::size_t>(s - 1)] = p;
      // An unassigned residue still gets its block, as zeros. Without the fill, the values of the
      // previous residue would show again.
      if (p == 0) {
        std::fill(dest, dest + layout.nvalue, 0.0f);
        continue;
      }
      // The sign is the conflict mark: crosspeak 12 with one or more conflicts is printed as -12,
      // and the number of conflicts is not kept.
      if (count_conflicts(model, a, r, s, p) != 0) peak[static_cast<std::size_t>(s - 1)] = -p;
      copy_values(model.spectrum[static_cast<std::size_t>(s - 1)], p, layout.nvalue, dest);
    }
    write_result_line(out, layout,
                      std::string_view(&model.sequence[static_cast<std::size_t>(r - 1)], 1), r,
                      peak, values, line);
  }

  for (std::int32_t s = 1; s <= layout.nspec; ++s) {
    const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
    const std::vector<std::int32_t>& use_count = state.use_count[static_cast<std::size_t>(s - 1)];
    // Clearing once per data set is enough: within the loop over p only the block of set s
    // changes, and the blocks of the other sets stay zero.
    std::fill(peak.begin(), peak.end(), 0);
    std::fill(values.begin(), values.end(), 0.0f);
    for (std::int32_t p = 1; p <= sp.npeak; ++p) {
      // A crosspeak with uses left gets one line, however many are left: limit 3 used once is
      // listed once.
      if (use_count[static_cast<std::size_t>(p - 1)] >=
          sp.use_limit[static_cast<std::size_t>(p - 1)]) {
        continue;
      }
      peak[static_cast<std::size_t>(s - 1)] = p;
      copy_values(sp, p, layout.nvalue,
                  values.data() + static_cast<std::size_t>((s - 1) * layout.nvalue));
      // Code "Z" and number 999 take the place of a residue's code and number, so these lines keep
      // the same field widths as the residue lines.
      write_result_line(out, layout, "Z", 999, peak, values, line);
    }
  }
  close_output(out);
}

}  // namespace xpassign
