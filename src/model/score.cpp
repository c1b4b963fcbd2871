#include "model/score.h"

#include <algorithm>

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

// What one group of rows contributes to the score of a cell holding the crosspeak whose entries
// start at `own` (nullptr: none), against the partner's entries at `partner` (nullptr: none).
Tally group_score(const ScoreLink* link, const ScoreLink* end, const ScoreEntry* own,
                  const ScoreEntry* partner) {
  Tally score;
  if (own != nullptr && partner != nullptr) {
    bool good = false;
    bool bad = false;
    for (; link != end; ++link) {
      const ScoreEntry& v = own[link->own_col];
      const ScoreEntry& u = partner[link->partner_col];
      if (!value_present(v.value) || !value_present(u.value)) continue;
      if (squares_agree(v.value, v.tolerance_squared, u.value, u.tolerance_squared)) {
        good = true;
      } else {
        bad = true;
      }
    }
    score.good = good;
    score.bad = bad;
  } else if (own != nullptr) {
    for (; link != end && score.edge == 0; ++link)
      score.edge = value_present(own[link->own_col].value);
  } else if (partner != nullptr) {
    for (; link != end && score.edge == 0; ++link) {
      score.edge = value_present(partner[link->partner_col].value);
    }
  }
  return score;
}

const ScoreEntry* entry_row(const ScoreIndex& index, std::int32_t set, std::int32_t p) {
  if (p == 0) return nullptr;
  const std::size_t k = static_cast<std::size_t>(set - 1);
  return index.entries[k].data() + static_cast<std::size_t>((p - 1) * index.stride[k]);
}

std::uint8_t verdict_code(const Tally& score) {
  return static_cast<std::uint8_t>(score.good | score.bad << 1 | score.edge << 2);
}

// The verdicts of a group depend only on the two crosspeaks, so a move is scored by looking
// them up. Tables are made while they stay small; larger groups evaluate their rows.
void fill_verdict_tables(const Model& model, ScoreIndex& index, std::int64_t verdict_budget) {
  std::int64_t used = 0;
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    const std::int64_t own_rows =
        std::max(model.spectrum[static_cast<std::size_t>(s - 1)].npeak, 0) + 1;
    for (std::int32_t g = index.group_start[static_cast<std::size_t>(s - 1)];
         g < index.group_start[static_cast<std::size_t>(s)]; ++g) {
      ScoreGroup& group = index.groups[static_cast<std::size_t>(g)];
      const std::int32_t d = group.partner_set;
      const std::int64_t partner_rows =
          std::max(model.spectrum[static_cast<std::size_t>(d - 1)].npeak, 0) + 1;
      if (d < s) {  // the mirror group of data set d already has its table, if any
        for (std::int32_t m = index.group_start[static_cast<std::size_t>(d - 1)];
             m < index.group_start[static_cast<std::size_t>(d)]; ++m) {
          const ScoreGroup& mirror = index.groups[static_cast<std::size_t>(m)];
          if (mirror.partner_set != s || mirror.step != -group.step) continue;
          group.verdict_start = mirror.verdict_start;
          group.own_stride = mirror.partner_stride;
          group.partner_stride = mirror.own_stride;
        }
        continue;
      }
      if (used + own_rows * partner_rows > verdict_budget) continue;
      group.verdict_start = used;
      group.own_stride = partner_rows;
      group.partner_stride = 1;
      used += own_rows * partner_rows;
      const ScoreLink* link = index.links.data() + group.first_link;
      for (std::int32_t p = 0; p < own_rows; ++p) {
        const ScoreEntry* own = entry_row(index, s, p);
        for (std::int32_t q = 0; q < partner_rows; ++q) {
          const ScoreEntry* partner = entry_row(index, d, q);
          const std::uint8_t code =
              verdict_code(group_score(link, link + group.nlink, own, partner));
          const std::int64_t entry = group.verdict_start + p * group.own_stride + q;
          if (entry % 2 == 0) {
            index.verdict.push_back(code);
          } else {
            index.verdict.back() = static_cast<std::uint8_t>(index.verdict.back() | code << 4);
          }
        }
      }
    }
  }
}

}  // namespace

ScoreIndex make_score_index(const Model& model, std::int64_t verdict_budget) {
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
  index.group_start.push_back(0);
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    std::vector<RowReading>& readings = by_set[static_cast<std::size_t>(s - 1)];
    std::stable_sort(readings.begin(), readings.end(),
                     [](const RowReading& x, const RowReading& y) {
                       if (x.partner_set != y.partner_set) return x.partner_set < y.partner_set;
                       return x.step < y.step;
                     });
    for (const RowReading& rd : readings) {
      if (index.groups.size() == static_cast<std::size_t>(index.group_start.back()) ||
          index.groups.back().partner_set != rd.partner_set ||
          index.groups.back().step != rd.step) {
        index.groups.push_back(
            {rd.partner_set, rd.step, static_cast<std::int32_t>(index.links.size()), 0});
      }
      index.links.push_back({rd.own_col - 1, rd.partner_col - 1});
      ++index.groups.back().nlink;
    }
    index.group_start.push_back(static_cast<std::int32_t>(index.groups.size()));
  }
  fill_verdict_tables(model, index, verdict_budget);
  return index;
}

Tally score_cell_fast(const ScoreIndex& index, const Assignment& a, std::int32_t r, std::int32_t s,
                      std::int32_t p) {
  Tally score;
  const ScoreEntry* own = entry_row(index, s, p);
  const std::int32_t last = index.group_start[static_cast<std::size_t>(s)];
  for (std::int32_t g = index.group_start[static_cast<std::size_t>(s - 1)]; g < last; ++g) {
    const ScoreGroup& group = index.groups[static_cast<std::size_t>(g)];
    const std::int32_t n = r + group.step;
    if (n < 1 || n > index.nres) continue;
    const ScoreEntry* partner =
        entry_row(index, group.partner_set, assign(a, n, group.partner_set));
    const ScoreLink* link = index.links.data() + group.first_link;
    Tally part = group_score(link, link + group.nlink, own, partner);
    score.good += part.good, score.bad += part.bad, score.edge += part.edge;
  }
  return score;
}

Tally score_move(const ScoreIndex& index, const Assignment& a, std::int32_t r, std::int32_t s,
                 std::int32_t p_old, std::int32_t p_new) {
  Tally change;
  const std::int32_t last = index.group_start[static_cast<std::size_t>(s)];
  for (std::int32_t g = index.group_start[static_cast<std::size_t>(s - 1)]; g < last; ++g) {
    const ScoreGroup& group = index.groups[static_cast<std::size_t>(g)];
    const std::int32_t n = r + group.step;
    if (n < 1 || n > index.nres) continue;
    const std::int32_t q = assign(a, n, group.partner_set);
    std::uint8_t before = 0;
    std::uint8_t after = 0;
    if (group.verdict_start >= 0) {
      // Two verdicts a byte keep the tables of a large protein in the processor's cache.
      const std::int64_t base = group.verdict_start + q * group.partner_stride;
      const std::int64_t entry_old = base + p_old * group.own_stride;
      const std::int64_t entry_new = base + p_new * group.own_stride;
      before = static_cast<std::uint8_t>(
          index.verdict[static_cast<std::size_t>(entry_old >> 1)] >> ((entry_old & 1) << 2) & 7);
      after = static_cast<std::uint8_t>(
          index.verdict[static_cast<std::size_t>(entry_new >> 1)] >> ((entry_new & 1) << 2) & 7);
    } else {
      const ScoreEntry* partner = entry_row(index, group.partner_set, q);
      const ScoreLink* link = index.links.data() + group.first_link;
      const ScoreLink* end = link + group.nlink;
      before = verdict_code(group_score(link, end, entry_row(index, s, p_old), partner));
      after = verdict_code(group_score(link, end, entry_row(index, s, p_new), partner));
    }
    change.good += (after & 1) - (before & 1);
    change.bad += (after >> 1 & 1) - (before >> 1 & 1);
    change.edge += (after >> 2) - (before >> 2);
  }
  return change;
}

}  // namespace xpassign
