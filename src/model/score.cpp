#include "model/score.h"

#include <algorithm>
#include <cstdint>
#include <map>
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
  bool line = false;  // read through candidate lines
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

// The entries of every table row: every data set's crosspeaks 0..npeak and its outside index.
std::int64_t table_width(const Model& model) {
  std::int64_t width = 0;
  for (std::int32_t s = 1; s <= model.nspec; ++s) width = std::max(width, crosspeaks(model, s) + 2);
  return width;
}

// Entries of the table of group g: a row per own crosspeak and one for the outside index,
// rounded up to a cache line of half-bytes.
std::int64_t table_entries(const Model& model, const Group& g, std::int64_t width) {
  return ((crosspeaks(model, g.s) + 2) * width + 127) / 128 * 128;
}

// The group that reads the same rows from the partner's side (data set, step swapped): it shares
// the table. Groups of rows linking a data set to itself read them one way only: none.
std::vector<std::int64_t> mirror_groups(const std::vector<Group>& groups) {
  std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::int64_t> at;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    at[{groups[i].s, groups[i].partner_set, groups[i].step}] = static_cast<std::int64_t>(i);
  }
  std::vector<std::int64_t> mirror(groups.size(), -1);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    if (g.s == g.partner_set) continue;
    const auto m = at.find({g.partner_set, g.s, -g.step});
    if (m != at.end()) mirror[i] = m->second;
  }
  return mirror;
}

// Tables go to the pairs whose tables are smallest, while each costs no more entries than there
// are attempts to use it and all fit the budget in half-bytes. The group that comes first (own
// data set before the partner, or its own mirror) holds the table; returns the total entries.
std::int64_t choose_tables(const Model& model, std::vector<Group>& groups,
                           const std::vector<std::int64_t>& mirror, std::int64_t attempts,
                           std::int64_t budget) {
  const std::int64_t width = table_width(model);
  std::vector<std::int64_t> partners(static_cast<std::size_t>(model.nspec), 0);
  for (const Group& g : groups) ++partners[static_cast<std::size_t>(g.s - 1)];
  auto fits_packed = [&](std::int32_t s) {
    return partners[static_cast<std::size_t>(s - 1)] <= max_packed_partners;
  };
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    if (g.line) continue;
    if (g.s > g.partner_set && mirror[i] >= 0) continue;  // the mirror holds it
    if (table_entries(model, g, width) > attempts || !fits_packed(g.s) ||
        (mirror[i] >= 0 && !fits_packed(g.partner_set))) {
      continue;
    }
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return table_entries(model, groups[x], width) < table_entries(model, groups[y], width);
  });
  std::int64_t total = 0;
  for (std::size_t i : order) {
    const std::int64_t entries = table_entries(model, groups[i], width);
    if ((total + entries) / 2 > budget) continue;
    total += entries;
    groups[i].table = true;
    if (mirror[i] >= 0) groups[static_cast<std::size_t>(mirror[i])].table = true;
  }
  return total;
}

// One row's partner values as columns over the partner's crosspeaks 0..npeak (0: none): the
// value, its squared tolerance, and 3 where the value is present (0 where not).
struct LinkColumn {
  std::vector<double> value, tolerance_squared;
  std::vector<std::uint8_t> present;
};

LinkColumn link_column(const ScoreIndex& index, std::int32_t set, std::int32_t col,
                       std::int32_t npeak) {
  LinkColumn c;
  c.value.assign(static_cast<std::size_t>(npeak) + 1, 0.0);
  c.tolerance_squared = c.value;
  c.present.assign(c.value.size(), 0);
  for (std::int32_t q = 1; q <= npeak; ++q) {
    const ScoreEntry& u = entry_row(index, set, q)[col];
    c.value[static_cast<std::size_t>(q)] = u.value;
    c.tolerance_squared[static_cast<std::size_t>(q)] = u.tolerance_squared;
    c.present[static_cast<std::size_t>(q)] = value_present(u.value) ? 3 : 0;
  }
  return c;
}

// The verdicts of own crosspeak p (entries `own`, nullptr: none) against the partner's crosspeaks
// 0..nq, into code[0..nq]: what group_verdict gives, a row of partner values at a time.
void verdict_row(const ScoreLink* first, const ScoreEntry* own,
                 const std::vector<LinkColumn>& column, std::int32_t nq, std::uint8_t* code) {
  std::fill(code, code + nq + 1, 0);
  if (own == nullptr) {  // a partner value present is an edge
    for (std::size_t l = 0; l < column.size(); ++l) {
      const std::uint8_t* present = column[l].present.data();
      for (std::int32_t q = 1; q <= nq; ++q) {
        code[q] = static_cast<std::uint8_t>(code[q] | (present[q] & 1) << 2);
      }
    }
    return;
  }
  for (std::size_t l = 0; l < column.size(); ++l) {
    const ScoreEntry& v = own[first[l].own_col];
    if (!value_present(v.value)) continue;
    code[0] = 4;  // an own value present is an edge against no partner
    const double* u = column[l].value.data();
    const double* tt = column[l].tolerance_squared.data();
    const std::uint8_t* present = column[l].present.data();
    for (std::int32_t q = 1; q <= nq; ++q) {
      const std::uint8_t verdict = squares_agree(v.value, v.tolerance_squared, u[q], tt[q]) ? 1 : 2;
      code[q] = static_cast<std::uint8_t>(code[q] | (verdict & present[q]));
    }
  }
}

// Row p, column q of the table at `start`: the verdict of group g's rows for own crosspeak p
// and partner crosspeak q (the outside row and columns stay 0).
void fill_table(const Model& model, ScoreIndex& index, const Group& g, std::int64_t start,
                std::int32_t link) {
  const ScoreLink* first = index.links.data() + link;
  const ScoreLink* end = first + g.links.size();
  const std::int32_t nq = static_cast<std::int32_t>(crosspeaks(model, g.partner_set));
  std::vector<LinkColumn> column;
  for (const ScoreLink* l = first; l != end; ++l) {
    column.push_back(link_column(index, g.partner_set, l->partner_col, nq));
  }
  std::vector<std::uint8_t> code(static_cast<std::size_t>(nq) + 1);
  for (std::int32_t p = 0; p <= crosspeaks(model, g.s); ++p) {
    verdict_row(first, entry_row(index, g.s, p), column, nq, code.data());
    const std::int64_t row = start + p * static_cast<std::int64_t>(index.width);
    if (!index.half_bytes) {
      std::copy(code.begin(), code.end(), index.verdict.begin() + row);
      continue;
    }
    for (std::int32_t q = 0; q <= nq; ++q) {
      const std::int64_t x = row + q;
      index.verdict[static_cast<std::size_t>(x >> 1)] |=
          static_cast<std::uint8_t>(code[static_cast<std::size_t>(q)] << ((x & 1) << 2));
    }
  }
}

// The values and squared tolerances of every crosspeak, a row per crosspeak.
void fill_entries(const Model& model, ScoreIndex& index) {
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
}

}  // namespace

namespace {

// The candidate entries of residue r in data set s: a pre-assigned residue has one.
std::int32_t candidate_count(const SpectrumRecord& sp, std::int32_t r) {
  const std::int32_t n = sp.ncand[static_cast<std::size_t>(r - 1)];
  return n < 0 ? 1 : n;
}

bool short_lists(const Model& model, std::int32_t s, std::int32_t limit) {
  const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
  if (sp.ncand.size() < static_cast<std::size_t>(model.nres)) return false;  // no lists made
  for (std::int32_t r = 1; r <= model.nres; ++r) {
    if (candidate_count(sp, r) > limit) return false;
  }
  return true;
}

// Marks the groups of the data sets read through candidate lines: every residue of the data set
// and of its partners has at most `limit` candidates, the lines cost no more entries than the
// attempts, and all lines fit the budget's bytes. Returns the lines.
std::int64_t choose_lines(const Model& model, std::vector<Group>& groups, std::int64_t attempts,
                          std::int32_t limit, std::int64_t budget) {
  if (limit < 1 || model.nres < 1) return 0;
  std::int64_t lines = 0;
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    std::int64_t n = 0;
    bool fit = short_lists(model, s, limit);
    for (const Group& g : groups) {
      if (g.s != s) continue;
      ++n;
      fit = fit && short_lists(model, g.partner_set, limit);
    }
    if (!fit || n == 0 || n > max_packed_partners || n * model.nres * line_bytes > attempts ||
        (lines + n * model.nres) * line_bytes > budget) {
      continue;
    }
    for (Group& g : groups) g.line = g.line || g.s == s;
    lines += n * model.nres;
  }
  return lines;
}

// Group g's lines (its k-th partner of its data set) from their first line `first`.
void fill_lines(const Model& model, ScoreIndex& index, const Group& g, std::int64_t k,
                std::int64_t npartner, std::int64_t first) {
  const SpectrumRecord& own = model.spectrum[static_cast<std::size_t>(g.s - 1)];
  const SpectrumRecord& partner = model.spectrum[static_cast<std::size_t>(g.partner_set - 1)];
  const ScoreLink* link = g.links.data();
  const ScoreLink* end = link + g.links.size();
  for (std::int32_t r = 1; r <= model.nres; ++r) {
    const std::int32_t n = r + g.step;
    if (n < 1 || n > model.nres) continue;  // outside the chain: no verdicts
    std::uint8_t* line = index.line_storage.data() + index.line_offset +
                         (first + (r - 1) * npartner + k) * line_bytes;
    for (std::int32_t c = 0; c <= candidate_count(own, r); ++c) {
      const ScoreEntry* v = entry_row(index, g.s, c == 0 ? 0 : cand(own, r, c));
      for (std::int32_t d = 0; d <= candidate_count(partner, n); ++d) {
        const ScoreEntry* u = entry_row(index, g.partner_set, d == 0 ? 0 : cand(partner, n, d));
        line[8 * d + c] = group_verdict(link, end, v, u);
      }
    }
  }
}

}  // namespace

// Long on purpose: the sizes, starts and partners of the verdict tables and their filling must
// agree entry for entry, so they are laid out in one place.
ScoreIndex make_score_index(const Model& model, std::int64_t attempts, std::int64_t budget,
                            std::int64_t byte_limit, std::int64_t separate_limit,
                            std::int32_t line_limit) {
  ScoreIndex index;
  index.nres = model.nres;
  fill_entries(model, index);
  std::vector<Group> groups = group_rows(model);
  const std::int64_t nlines = choose_lines(model, groups, attempts, line_limit, budget);
  std::int64_t separate_entries = 0;
  for (const Group& group : groups) {
    if (!group.line) separate_entries += table_entries(model, group, table_width(model));
  }
  std::vector<std::int64_t> mirror = separate_entries <= separate_limit
                                         ? std::vector<std::int64_t>(groups.size(), -1)
                                         : mirror_groups(groups);
  for (std::size_t i = 0; i < groups.size(); ++i) {  // a group read by lines shares no table
    if (mirror[i] >= 0 && (groups[i].line || groups[static_cast<std::size_t>(mirror[i])].line)) {
      mirror[i] = -1;
    }
  }
  const std::int64_t total = choose_tables(model, groups, mirror, attempts, budget);
  index.half_bytes = total > budget || total > byte_limit;
  index.width = static_cast<std::uint32_t>(table_width(model));

  // The holders' tables one after another, then every data set's partners.
  std::vector<std::int64_t> start(groups.size(), -1);
  std::int64_t entries = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (!groups[i].table || (mirror[i] >= 0 && groups[i].s > groups[i].partner_set)) continue;
    start[i] = entries;
    if (mirror[i] >= 0) start[static_cast<std::size_t>(mirror[i])] = entries;
    entries += table_entries(model, groups[i], index.width);
  }
  const std::int64_t nspec = std::max(model.nspec, 0);
  index.line_storage.assign(static_cast<std::size_t>(nlines * line_bytes + line_bytes - 1), 0);
  index.line_offset = static_cast<std::size_t>(
      (line_bytes - reinterpret_cast<std::uintptr_t>(index.line_storage.data()) % line_bytes) %
      line_bytes);
  std::int64_t lines = 0;
  index.entries_read.assign(static_cast<std::size_t>(nspec), 0);
  for (const Group& group : groups) {
    if (group.line) {
      index.entries_read[static_cast<std::size_t>(group.s - 1)] = 1;
      index.entries_read[static_cast<std::size_t>(group.partner_set - 1)] = 1;
    }
  }
  std::vector<TablePartner> columns;
  std::size_t g = 0;
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    SetScore set;
    set.first_table = static_cast<std::int32_t>(index.tables.size());
    set.first_row = static_cast<std::int32_t>(index.rows.size());
    LineSet line_set;
    line_set.first_cell = static_cast<std::int32_t>(index.line_cells.size());
    line_set.first_line = lines;
    const std::size_t first_group = g;
    std::size_t last_group = g;
    while (last_group < groups.size() && groups[last_group].s == s) ++last_group;
    columns.clear();
    for (; g < last_group; ++g) {
      const Group& group = groups[g];
      const std::int32_t cell =
          static_cast<std::int32_t>(group.step * nspec + group.partner_set - s);
      if (group.line) {
        line_set.on = true;
        index.line_cells.push_back(cell);
        fill_lines(model, index, group, static_cast<std::int64_t>(g - first_group),
                   static_cast<std::int64_t>(last_group - first_group), lines);
      }
      if (group.table) {
        const bool column = mirror[g] >= 0 && group.s > group.partner_set;
        (column ? columns : index.tables).push_back({cell, static_cast<std::int32_t>(start[g])});
      } else {
        index.rows.push_back({cell, group.partner_set,
                              static_cast<std::int32_t>(crosspeaks(model, group.partner_set) + 1),
                              static_cast<std::int32_t>(index.links.size()),
                              static_cast<std::int32_t>(group.links.size())});
        index.links.insert(index.links.end(), group.links.begin(), group.links.end());
      }
    }
    set.last_table = static_cast<std::int32_t>(index.tables.size());
    set.first_column = set.last_table;
    index.tables.insert(index.tables.end(), columns.begin(), columns.end());
    set.last_column = static_cast<std::int32_t>(index.tables.size());
    set.last_row = static_cast<std::int32_t>(index.rows.size());
    index.shared = index.shared || set.first_column != set.last_column;
    index.sets.push_back(set);
    line_set.last_cell = static_cast<std::int32_t>(index.line_cells.size());
    if (line_set.on) lines += model.nres * static_cast<std::int64_t>(last_group - first_group);
    index.line_sets.push_back(line_set);
  }

  index.verdict.assign(static_cast<std::size_t>(index.half_bytes ? (entries + 1) / 2 : entries), 0);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (!groups[i].table || (mirror[i] >= 0 && groups[i].s > groups[i].partner_set)) continue;
    const std::int32_t link = static_cast<std::int32_t>(index.links.size());
    index.links.insert(index.links.end(), groups[i].links.begin(), groups[i].links.end());
    fill_table(model, index, groups[i], start[i], link);
  }
  return index;
}

std::uint64_t add_row_verdicts(std::uint64_t change, const ScoreIndex& index, std::int32_t s,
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
    change -= packed_verdict[group_verdict(link, link + rp.nlink, own_old, partner)];
    change += packed_verdict[group_verdict(link, link + rp.nlink, own_new, partner)];
  }
  return change;
}

Tally score_cell_fast(const ScoreIndex& index, const Assignment& a, std::int32_t r, std::int32_t s,
                      std::int32_t p) {
  Tally score;
  const SetScore& set = index.sets[static_cast<std::size_t>(s - 1)];
  const std::int32_t* cell = a.cells.data() + assign_position(a, r, s);
  const std::uint32_t width = index.width;
  const std::uint32_t own = static_cast<std::uint32_t>(p);
  for (std::int32_t k = set.first_table; k < set.last_column; ++k) {
    const TablePartner& t = index.tables[static_cast<std::size_t>(k)];
    const std::uint32_t q = static_cast<std::uint32_t>(cell[t.cell]);
    const std::uint32_t x = static_cast<std::uint32_t>(t.start) +
                            (k < set.last_table ? own * width + q : q * width + own);
    score += verdict_tally(index.half_bytes ? table_verdict<true>(index.verdict.data(), x)
                                            : table_verdict<false>(index.verdict.data(), x));
  }
  const ScoreEntry* own_entries = entry_row(index, s, p);
  for (std::int32_t k = set.first_row; k < set.last_row; ++k) {
    const RowPartner& rp = index.rows[static_cast<std::size_t>(k)];
    const std::int32_t q = cell[rp.cell];
    if (q == rp.outside) continue;
    const ScoreLink* link = index.links.data() + rp.first_link;
    score += verdict_tally(
        group_verdict(link, link + rp.nlink, own_entries, entry_row(index, rp.partner_set, q)));
  }
  return score;
}

Tally score_move(const ScoreIndex& index, const Assignment& a, std::int32_t r, std::int32_t s,
                 std::int32_t p_old, std::int32_t p_new) {
  return score_cell_fast(index, a, r, s, p_new) - score_cell_fast(index, a, r, s, p_old);
}

}  // namespace xpassign
