#include "model/score.h"

#include <algorithm>

namespace xpassign {

namespace {

// How a row reads from data set s: its partner data set, columns and residue step.
struct RowReading {
  bool concerns = false;
  std::int32_t partner_set = 0;
  std::int32_t own_col = 0;
  std::int32_t partner_col = 0;
  std::int32_t step = 0;
};

RowReading read_row(const ConnectionRow& row, std::int32_t s) {
  if (row.set_a == s) return {true, row.set_b, row.col_a, row.col_b, row.offset};
  if (row.set_b == s) return {true, row.set_a, row.col_b, row.col_a, -row.offset};
  return {};
}

}  // namespace

CellScore score_cell(const Model& model, const Assignment& a, std::int32_t r, std::int32_t s,
                     std::int32_t p) {
  const std::int32_t nspec = model.nspec;
  std::vector<std::int32_t> tally_good(static_cast<std::size_t>(nspec) * 3, 0);
  std::vector<std::int32_t> tally_bad(tally_good.size(), 0);
  std::vector<std::int32_t> tally_edge(tally_good.size(), 0);
  const SpectrumRecord& own = model.spectrum[static_cast<std::size_t>(s - 1)];
  for (const ConnectionRow& row : model.connections.rows) {
    RowReading rd = read_row(row, s);
    if (!rd.concerns) continue;
    std::int32_t n = r + rd.step;
    if (n < 1 || n > model.nres) continue;
    std::int32_t q = assign(a, n, rd.partner_set);
    const SpectrumRecord& partner = model.spectrum[static_cast<std::size_t>(rd.partner_set - 1)];
    std::size_t cell = static_cast<std::size_t>((rd.partner_set - 1) * 3 + rd.step + 1);
    if (p != 0 && q != 0) {
      float v = peak_value(own, p, rd.own_col);
      if (!value_present(v)) continue;
      float t = peak_value(own, p, rd.own_col + own.nshift);
      float u = peak_value(partner, q, rd.partner_col);
      if (!value_present(u)) continue;
      float t2 = peak_value(partner, q, rd.partner_col + partner.nshift);
      if (values_agree(v, t, u, t2)) {
        ++tally_good[cell];
      } else {
        ++tally_bad[cell];
      }
    } else if (p != 0) {
      if (value_present(peak_value(own, p, rd.own_col))) ++tally_edge[cell];
    } else if (q != 0) {
      if (value_present(peak_value(partner, q, rd.partner_col))) ++tally_edge[cell];
    }
  }
  auto positive = [](const std::vector<std::int32_t>& t) {
    return static_cast<std::int32_t>(
        std::count_if(t.begin(), t.end(), [](int x) { return x > 0; }));
  };
  return {positive(tally_good), positive(tally_bad), positive(tally_edge)};
}

ScoreIndex make_score_index(const Model& model) {
  // Each row joins the readings of the data sets it concerns; a row linking a data set to itself
  // is read the first way only.
  std::vector<std::vector<RowReading>> by_set(static_cast<std::size_t>(std::max(model.nspec, 0)));
  const auto& rows = model.connections.rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    by_set[static_cast<std::size_t>(rows[i].set_a - 1)].push_back(read_row(rows[i], rows[i].set_a));
    if (rows[i].set_b != rows[i].set_a) {
      by_set[static_cast<std::size_t>(rows[i].set_b - 1)].push_back(
          read_row(rows[i], rows[i].set_b));
    }
  }
  ScoreIndex index;
  index.group_start.push_back(0);
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    std::vector<RowReading>& readings = by_set[static_cast<std::size_t>(s - 1)];
    std::stable_sort(readings.begin(), readings.end(),
                     [](const RowReading& x, const RowReading& y) {
                       if (x.partner_set != y.partner_set) return x.partner_set < y.partner_set;
                       return x.step < y.step;
                     });
    const SpectrumRecord& own = model.spectrum[static_cast<std::size_t>(s - 1)];
    for (const RowReading& rd : readings) {
      const SpectrumRecord& partner = model.spectrum[static_cast<std::size_t>(rd.partner_set - 1)];
      if (index.groups.size() == static_cast<std::size_t>(index.group_start.back()) ||
          index.groups.back().partner_set != rd.partner_set ||
          index.groups.back().step != rd.step) {
        index.groups.push_back(
            {rd.partner_set, rd.step, static_cast<std::int32_t>(index.links.size()), 0});
      }
      index.links.push_back({rd.own_col - 1, rd.own_col - 1 + static_cast<std::int64_t>(own.nshift),
                             rd.partner_col - 1,
                             rd.partner_col - 1 + static_cast<std::int64_t>(partner.nshift)});
      ++index.groups.back().nlink;
    }
    index.group_start.push_back(static_cast<std::int32_t>(index.groups.size()));
  }
  return index;
}

CellScore score_cell_fast(const ScoreIndex& index, const Model& model, const Assignment& a,
                          std::int32_t r, std::int32_t s, std::int32_t p) {
  CellScore score;
  const SpectrumRecord& own = model.spectrum[static_cast<std::size_t>(s - 1)];
  const float* own_row =
      p != 0 ? own.peak_value.data() + static_cast<std::size_t>((p - 1) * peak_stride(own))
             : nullptr;
  const std::int32_t first = index.group_start[static_cast<std::size_t>(s - 1)];
  const std::int32_t last = index.group_start[static_cast<std::size_t>(s)];
  for (std::int32_t g = first; g < last; ++g) {
    const ScoreGroup& group = index.groups[static_cast<std::size_t>(g)];
    std::int32_t n = r + group.step;
    if (n < 1 || n > model.nres) continue;
    std::int32_t q = assign(a, n, group.partner_set);
    if (p == 0 && q == 0) continue;
    const SpectrumRecord& partner = model.spectrum[static_cast<std::size_t>(group.partner_set - 1)];
    const float* partner_row = q != 0 ? partner.peak_value.data() +
                                            static_cast<std::size_t>((q - 1) * peak_stride(partner))
                                      : nullptr;
    const ScoreLink* link = index.links.data() + group.first_link;
    const ScoreLink* end = link + group.nlink;
    if (own_row != nullptr && partner_row != nullptr) {
      bool good = false;
      bool bad = false;
      for (; link != end; ++link) {
        float v = own_row[link->own_value];
        float u = partner_row[link->partner_value];
        if (!value_present(v) || !value_present(u)) continue;
        if (values_agree(v, own_row[link->own_tolerance], u,
                         partner_row[link->partner_tolerance])) {
          good = true;
        } else {
          bad = true;
        }
      }
      score.good += good;
      score.bad += bad;
    } else {
      const float* row = own_row != nullptr ? own_row : partner_row;
      for (; link != end; ++link) {
        if (value_present(row[own_row != nullptr ? link->own_value : link->partner_value])) {
          ++score.edge;
          break;
        }
      }
    }
  }
  return score;
}

float weighted_total(std::int32_t good, std::int32_t bad, std::int32_t edge, std::int32_t used,
                     const float w[4]) {
  double total = static_cast<double>(good) * w[0] - static_cast<double>(bad) * w[1];
  total = total - static_cast<double>(edge) * w[2];
  total = total + static_cast<double>(used) * w[3];
  return static_cast<float>(total);
}

}  // namespace xpassign
