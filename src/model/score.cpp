#include "model/score.h"

#include <algorithm>
#include <tuple>

namespace xpassign {

Tally score_cell(const Model& model, const Assignment& a, std::int32_t r, std::int32_t s,
                 std::int32_t p) {
  const std::int32_t nspec = model.nspec;
  std::vector<std::int32_t> good_rows(static_cast<std::size_t>(nspec) * 3, 0);
  std::vector<std::int32_t> bad_rows(good_rows.size(), 0);
  std::vector<std::int32_t> edge_rows(good_rows.size(), 0);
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
        ++good_rows[cell];
      } else {
        ++bad_rows[cell];
      }
    } else if (p != 0) {
      if (value_present(peak_value(own, p, rd.own_col))) ++edge_rows[cell];
    } else if (q != 0) {
      if (value_present(peak_value(partner, q, rd.partner_col))) ++edge_rows[cell];
    }
  }
  auto positive = [](const std::vector<std::int32_t>& t) {
    return static_cast<std::int32_t>(
        std::count_if(t.begin(), t.end(), [](int x) { return x > 0; }));
  };
  return {positive(good_rows), positive(bad_rows), positive(edge_rows)};
}

namespace {

// What one partner's rows give a cell holding the crosspeak whose entries start at `own`
// (nullptr: none), against the partner's entries at `partner` (nullptr: none).
std::uint8_t group_verdict(const ScoreLink* link, const ScoreLink* end, const ScoreEntry* own,
                           const ScoreEntry* partner) {
  if (own != nullptr && partner != nullptr) {
    std::uint8_t code = 0;
    for (; link != end && code != 3; ++link) {
      const ScoreEntry& v = own[link->own_col];
      const ScoreEntry& u = partner[link->partner_col];
      if (!value_present(v.value) || !value_present(u.value)) continue;
      code |= squares_agree(v.value, v.tolerance_squared, u.value, u.tolerance_squared) ? 1 : 2;
    }
    return code;
  }
  if (own != nullptr) {
    for (; link != end; ++link) {
      if (value_present(own[link->own_col].value)) return 4;
    }
  } else if (partner != nullptr) {
    for (; link != end; ++link) {
      if (value_present(partner[link->partner_col].value)) return 4;
    }
  }
  return 0;
}

Tally verdict_tally(std::uint8_t code) {
  return {code & 1, code >> 1 & 1, code >> 2 & 1, 0};
}

const ScoreEntry* entry_row(const ScoreIndex& index, std::int32_t set, std::int32_t p) {
  if (p == 0) return nullptr;
  const std::size_t k = static_cast<std::size_t>(set - 1);
  return index.entries[k].data() + static_cast<std::size_t>((p - 1) * index.stride[k]);
}

std::int64_t crosspeaks(const Model& model, std::int32_t s) {
  return std::max(model.spectrum[static_cast<std::size_t>(s - 1)].npeak, 0);
}

// The rows of one data set that reach one partner cell.
struct Group {
  std::int32_t s;
  std::int32_t partner_set;
  std::int32_t step;
  std::vector<ScoreLink> links;
  bool table = false;
};

// Each row joins the readings of the data sets it concerns (a row linking a data set to itself
// is read the first way only); the readings of a data set are grouped by partner cell.
std::vector<Group> group_rows(const Model& model) {
  std::vector<std::vector<RowReading>> by_set(static_cast<std::size_t>(std::max(model.nspec, 0)));
  for (const ConnectionRow& row : model.connections.rows) {
    by_set[static_cast<std::size_t>(row.set_a - 1)].push_back(read_row(row, row.set_a));
    if (row.set_b != row.set_a) {
      by_set[static_cast<std::size_t>(row.set_b - 1)].push_back(read_row(row, row.set_b));
    }
  }
  std::vector<Group> groups;
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    std::vector<RowReading>& readings = by_set[static_cast<std::size_t>(s - 1)];
    std::sort(readings.begin(), readings.end(), [](const RowReading& x, const RowReading& y) {
      return std::tie(x.partner_set, x.step, x.own_col, x.partner_col) <
             std::tie(y.partner_set, y.step, y.own_col, y.partner_col);
    });
    for (std::size_t i = 0; i < readings.size(); ++i) {
      const RowReading& rd = readings[i];
      if (i == 0 || rd.partner_set != readings[i - 1].partner_set ||
          rd.step != readings[i - 1].step) {
        groups.push_back({s, rd.partner_set, rd.step, {}});
      } else if (rd.own_col == readings[i - 1].own_col &&
                 rd.partner_col == readings[i - 1].partner_col) {
        continue;  // a repeated row counts once
      }
      groups.back().links.push_back({rd.own_col - 1, rd.partner_col - 1});
    }
  }
  return groups;
}

// Tables go to the partners whose tables are smallest, while each costs no more entries than
// there are attempts to use it and all fit the budget in half-bytes.
void choose_tables(const Model& model, std::vector<Group>& groups, std::int64_t attempts,
                   std::int64_t budget) {
  std::vector<std::int64_t> partners(static_cast<std::size_t>(model.nspec), 0);
  for (const Group& g : groups) ++partners[static_cast<std::size_t>(g.s - 1)];
  auto entries = [&](const Group& g) {
    return (crosspeaks(model, g.s) + 1) * (crosspeaks(model, g.partner_set) + 2);
  };
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (entries(groups[i]) <= attempts &&
        partners[static_cast<std::size_t>(groups[i].s - 1)] <= max_packed_partners) {
      order.push_back(i);
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return entries(groups[x]) < entries(groups[y]);
  });
  std::vector<std::int64_t> row_length(static_cast<std::size_t>(model.nspec), 0);
  std::int64_t half_bytes = 0;
  for (std::size_t i : order) {
    Group& g = groups[i];
    const std::int64_t rows = crosspeaks(model, g.s) + 1;
    std::int64_t& length = row_length[static_cast<std::size_t>(g.s - 1)];
    const std::int64_t grown = length + crosspeaks(model, g.partner_set) + 2;
    const std::int64_t more = rows * ((grown + 1) / 2 - (length + 1) / 2);
    if (half_bytes + more > budget) continue;
    half_bytes += more;
    length = grown;
    g.table = true;
  }
}

// Row p of data set s's table, entry column + q: the verdict of the partner's rows.
void fill_table(const Model& model, ScoreIndex& index, const Group& g, const SetScore& set,
                std::int32_t column, std::int32_t link) {
  const ScoreLink* first = index.links.data() + link;
  const ScoreLink* end = first + g.links.size();
  for (std::int32_t p = 0; p <= crosspeaks(model, g.s); ++p) {
    const ScoreEntry* own = entry_row(index, g.s, p);
    std::uint8_t* row = index.verdict.data() + set.verdict_start + p * set.row_bytes;
    for (std::int32_t q = 0; q <= crosspeaks(model, g.partner_set); ++q) {
      const std::uint8_t code = group_verdict(first, end, own, entry_row(index, g.partner_set, q));
      const std::int32_t x = column + q;
      if (index.half_bytes) {
        row[x >> 1] = static_cast<std::uint8_t>(row[x >> 1] | code << ((x & 1) << 2));
      } else {
        row[x] = code;
      }
    }
  }
}

}  // namespace

// Long on purpose: the sizes, starts and columns of the verdict tables and their filling must
// agree entry for entry, so they are laid out in one place.
ScoreIndex make_score_index(const Model& model, std::int64_t attempts, std::int64_t budget) {
  ScoreIndex index;
  index.nres = model.nres;
  for (const SpectrumRecord& sp : model.spectrum) {
    const std::int64_t nshift = std::max(sp.nshift, 0);
    std::vector<ScoreEntry> entries;
    entries.reserve(static_cast<std::size_t>(std::max(sp.npeak, 0) * nshift));
    for (std::int32_t p = 1; p <= sp.npeak; ++p) {
      for (std::int64_t j = 1; j <= nshift; ++j) {
        const double t = peak_value(sp, p, j + nshift);
        entries.push_back({peak_value(sp, p, j), t * t});
      }
    }
    index.entries.push_back(std::move(entries));
    index.stride.push_back(nshift);
  }
  std::vector<Group> groups = group_rows(model);
  choose_tables(model, groups, attempts, budget);

  std::int64_t byte_size = 0;
  std::vector<std::int64_t> row_length(static_cast<std::size_t>(std::max(model.nspec, 0)), 0);
  for (const Group& g : groups) {
    if (!g.table) continue;
    row_length[static_cast<std::size_t>(g.s - 1)] += crosspeaks(model, g.partner_set) + 2;
  }
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    byte_size += (crosspeaks(model, s) + 1) * row_length[static_cast<std::size_t>(s - 1)];
  }
  index.half_bytes = byte_size > budget;

  const std::int64_t nspec = std::max(model.nspec, 0);
  std::int64_t verdict_size = 0;
  std::size_t g = 0;
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    SetScore set;
    const std::int64_t length = row_length[static_cast<std::size_t>(s - 1)];
    set.verdict_start = verdict_size;
    set.row_bytes = index.half_bytes ? (length + 1) / 2 : length;
    verdict_size += (crosspeaks(model, s) + 1) * set.row_bytes;
    set.first_table = static_cast<std::int32_t>(index.tables.size());
    set.first_row = static_cast<std::int32_t>(index.rows.size());
    std::int32_t column = 0;
    for (; g < groups.size() && groups[g].s == s; ++g) {
      const Group& group = groups[g];
      const std::int32_t cell =
          static_cast<std::int32_t>(group.step * nspec + group.partner_set - s);
      if (group.table) {
        index.tables.push_back({cell, column});
        column += static_cast<std::int32_t>(crosspeaks(model, group.partner_set) + 2);
      } else {
        index.rows.push_back({cell, group.partner_set,
                              static_cast<std::int32_t>(crosspeaks(model, group.partner_set) + 1),
                              static_cast<std::int32_t>(index.links.size()),
                              static_cast<std::int32_t>(group.links.size())});
        index.links.insert(index.links.end(), group.links.begin(), group.links.end());
      }
    }
    set.last_table = static_cast<std::int32_t>(index.tables.size());
    set.last_row = static_cast<std::int32_t>(index.rows.size());
    index.sets.push_back(set);
  }

  index.verdict.assign(static_cast<std::size_t>(verdict_size), 0);
  std::size_t t = 0;
  for (const Group& group : groups) {
    if (!group.table) continue;
    const std::int32_t link = static_cast<std::int32_t>(index.links.size());
    index.links.insert(index.links.end(), group.links.begin(), group.links.end());
    fill_table(model, index, group, index.sets[static_cast<std::size_t>(group.s - 1)],
               index.tables[t++].column, link);
  }
  return index;
}

PackedSums add_row_verdicts(PackedSums sums, const ScoreIndex& index, std::int32_t s,
                            const std::int32_t* cell, std::int32_t p_old, std::int32_t p_new) {
  const SetScore& set = index.sets[static_cast<std::size_t>(s - 1)];
  const ScoreEntry* own_old = entry_row(index, s, p_old);
  const ScoreEntry* own_new = entry_row(index, s, p_new);
  for (std::int32_t k = set.first_row; k < set.last_row; ++k) {
    const RowPartner& rp = index.rows[static_cast<std::size_t>(k)];
    const std::int32_t q = cell[rp.cell];
    if (q == rp.outside) continue;
    const ScoreEntry* partner = entry_row(index, rp.partner_set, q);
    const ScoreLink* link = index.links.data() + rp.first_link;
    sums.before += packed_verdict[group_verdict(link, link + rp.nlink, own_old, partner)];
    sums.after += packed_verdict[group_verdict(link, link + rp.nlink, own_new, partner)];
  }
  return sums;
}

Tally score_cell_fast(const ScoreIndex& index, const Assignment& a, std::int32_t r, std::int32_t s,
                      std::int32_t p) {
  Tally score;
  const SetScore& set = index.sets[static_cast<std::size_t>(s - 1)];
  const std::int32_t* cell = a.cells.data() + assign_position(a, r, s);
  const std::uint8_t* row = index.verdict.data() + set.verdict_start + p * set.row_bytes;
  for (std::int32_t k = set.first_table; k < set.last_table; ++k) {
    const TablePartner& t = index.tables[static_cast<std::size_t>(k)];
    const std::uint32_t x =
        static_cast<std::uint32_t>(t.column) + static_cast<std::uint32_t>(cell[t.cell]);
    score += verdict_tally(index.half_bytes ? table_verdict<true>(row, x)
                                            : table_verdict<false>(row, x));
  }
  const ScoreEntry* own = entry_row(index, s, p);
  for (std::int32_t k = set.first_row; k < set.last_row; ++k) {
    const RowPartner& rp = index.rows[static_cast<std::size_t>(k)];
    const std::int32_t q = cell[rp.cell];
    if (q == rp.outside) continue;
    const ScoreLink* link = index.links.data() + rp.first_link;
    score += verdict_tally(
        group_verdict(link, link + rp.nlink, own, entry_row(index, rp.partner_set, q)));
  }
  return score;
}

Tally score_move(const ScoreIndex& index, const Assignment& a, std::int32_t r, std::int32_t s,
                 std::int32_t p_old, std::int32_t p_new) {
  return score_cell_fast(index, a, r, s, p_new) - score_cell_fast(index, a, r, s, p_old);
}

}  // namespace xpassign
