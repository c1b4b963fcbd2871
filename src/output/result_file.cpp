#include "output/result_file.h"

#include <algorithm>
#include <vector>

#include "control/fatal.h"

namespace xpassign {

std::string result_file_name(std::string_view base_name, std::int32_t irun) {
  std::string digits = std::to_string(irun);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  std::string name(base_name);
  name += digits;
  name += ".txt";
  return name;
}

std::int32_t count_conflicts(const Model& model, const Assignment& a, std::int32_t i,
                             std::int32_t k, std::int32_t c) {
  const SpectrumRecord& own = model.spectrum[static_cast<std::size_t>(k - 1)];
  std::int32_t conflicts = 0;
  for (const ConnectionRow& row : model.connections.rows) {
    std::int32_t d = 0, own_col = 0, partner_col = 0, n = 0;
    if (row.set_a == k) {
      d = row.set_b, own_col = row.col_a, partner_col = row.col_b, n = i + row.offset;
    } else if (row.set_b == k) {
      d = row.set_a, own_col = row.col_b, partner_col = row.col_a, n = i - row.offset;
    } else {
      continue;
    }
    if (n < 1 || n > model.nres) continue;
    const std::int32_t c2 = assign(a, n, d);
    if (c2 == 0) continue;
    const SpectrumRecord& partner = model.spectrum[static_cast<std::size_t>(d - 1)];
    const float v = peak_value(own, c, own_col);
    if (!value_present(v)) continue;
    const float u = peak_value(partner, c2, partner_col);
    if (!value_present(u)) continue;
    const float t = peak_value(own, c, own_col + own.nshift);
    const float t2 = peak_value(partner, c2, partner_col + partner.nshift);
    if (!values_agree(v, t, u, t2)) ++conflicts;
  }
  return conflicts;
}

namespace {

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
  add_text_field(line, code, 2);
  add_integer_field(line, number, 4);
  for (std::int32_t k = 0; k < layout.nspec; ++k) {
    add_integer_field(line, peak[static_cast<std::size_t>(k)], 4);
    for (std::int32_t j = 0; j < layout.nvalue; ++j) {
      add_real_field(line, values[static_cast<std::size_t>(k * layout.nvalue + j)], 8, 1);
    }
  }
  write_line(out, line);
}

// The first values of crosspeak p of data set sp, as many as the layout shows, 0.0 beyond its own.
void copy_values(const SpectrumRecord& sp, std::int32_t p, std::int32_t nvalue, float* dest) {
  const std::int32_t own = std::min(nvalue, std::max(sp.nshift, 0));
  for (std::int32_t j = 0; j < nvalue; ++j) dest[j] = j < own ? peak_value(sp, p, j + 1) : 0.0f;
}

}  // namespace

void write_result_file(OutputChannel& out, const Model& model, const Assignment& a) {
  LineLayout layout;
  layout.nspec = std::max(model.nspec, 0);
  layout.nvalue = layout.nspec > 0 ? std::max(model.spectrum[0].nshift, 0) : 0;
  // A value column count in the millions (possible with no crosspeak in the first data set)
  // would make every line gigabytes long.
  const std::int64_t line_length =
      6 + std::int64_t{layout.nspec} * (4 + 8 * std::int64_t{layout.nvalue});
  if (line_length > max_line_length) {
    fatal("writing", out.label,
          "a line of " + std::to_string(line_length) + " characters is longer than " +
              std::to_string(max_line_length));
  }
  std::vector<std::int32_t> peak(static_cast<std::size_t>(layout.nspec), 0);
  std::vector<float> values(
      static_cast<std::size_t>(layout.nspec) * static_cast<std::size_t>(layout.nvalue), 0.0f);
  std::string line;

  for (std::int32_t i = 1; i <= model.nres; ++i) {
    for (std::int32_t k = 1; k <= layout.nspec; ++k) {
      const std::int32_t c = assign(a, i, k);
      float* dest = values.data() + static_cast<std::size_t>((k - 1) * layout.nvalue);
      peak[static_cast<std::size_t>(k - 1)] = c;
      if (c == 0) {
        std::fill(dest, dest + layout.nvalue, 0.0f);
        continue;
      }
      if (count_conflicts(model, a, i, k, c) != 0) peak[static_cast<std::size_t>(k - 1)] = -c;
      copy_values(model.spectrum[static_cast<std::size_t>(k - 1)], c, layout.nvalue, dest);
    }
    write_result_line(out, layout,
                      std::string_view(&model.sequence[static_cast<std::size_t>(i - 1)], 1), i,
                      peak, values, line);
  }

  for (std::int32_t m = 1; m <= layout.nspec; ++m) {
    const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(m - 1)];
    std::fill(peak.begin(), peak.end(), 0);
    std::fill(values.begin(), values.end(), 0.0f);
    for (std::int32_t p = 1; p <= sp.npeak; ++p) {
      if (sp.use_count[static_cast<std::size_t>(p - 1)] >=
          sp.use_limit[static_cast<std::size_t>(p - 1)]) {
        continue;
      }
      peak[static_cast<std::size_t>(m - 1)] = p;
      copy_values(sp, p, layout.nvalue,
                  values.data() + static_cast<std::size_t>((m - 1) * layout.nvalue));
      write_result_line(out, layout, "Z", 999, peak, values, line);
    }
  }
  close_output(out);
}

}  // namespace xpassign
