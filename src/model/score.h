// Scoring one cell of an assignment against the cells it is connected to.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "model/model.h"
#include "model/tally.h"

namespace xpassign {

// The scorers count good, bad and edge of one cell; its own use (the `used` count) is the
// caller's, so their results leave `used` at 0.

// Cell (r, s) scored as if it held crosspeak p (0 = none), against the current contents of all
// other cells, walking every connection row with fresh tallies. The plain form: the search uses
// the index below, which must give the same results.
Tally score_cell(const Model& model, const Assignment& a, std::int32_t r, std::int32_t s,
                 std::int32_t p);

// One value of one crosspeak as the agreement test uses it: the value and its squared
// tolerance, both exact in double.
struct ScoreEntry {
  double value;
  double tolerance_squared;
};

// One connection row as seen from one data set: its value column (0-based) in its own
// crosspeaks and in the partner's. Repeated rows are kept once.
struct ScoreLink {
  std::int32_t own_col;
  std::int32_t partner_col;
};

// The rows of data set s that reach one partner cell (partner data set, residue step) count at
// most once as good, once as bad and once as edge: their verdict for a pair of crosspeaks p
// (own) and q (partner) is a code, 1 good, 2 bad, 4 edge, or'ed. The partner cell sits `cell`
// entries after cell (r, s) in the assignment; outside the chain it holds the outside index.

// Verdict tables: one per pair of data sets and residue step, filled once and read from both
// sides (small ones: one per data set and partner cell, see separate_table_limit). Its rows are the
// crosspeaks 0..npeak + 1 (the last the outside index, all 0) of its first data set, its columns
// those of the second, `width` entries a row in every table; so entry (a, b) of the table at
// `start` is entry start + a * width + b of ScoreIndex::verdict. A data set reads its own crosspeak
// as the row of the tables it comes first in (its row partners) and as the column of the others
// (its column partners).
struct TablePartner {
  std::int32_t cell;
  std::int32_t start;
};

// A partner cell whose rows are evaluated, when its table would cost more than it saves.
struct RowPartner {
  std::int32_t cell;
  std::int32_t partner_set;  // 1-based
  std::int32_t outside;      // the partner's outside index
  std::int32_t first_link;
  std::int32_t nlink;
};

// One data set's partner cells: those read from a table row, from a table column, evaluated.
struct SetScore {
  std::int32_t first_table = 0, last_table = 0;    // row partners, in ScoreIndex::tables
  std::int32_t first_column = 0, last_column = 0;  // column partners, in ScoreIndex::tables
  std::int32_t first_row = 0, last_row = 0;        // in ScoreIndex::rows
};

// Candidate lines: when every residue of a data set and of its partners has at most
// line_candidates candidates, what a move reads for one partner cell of one residue fits one
// 64-byte line: entry 8 d + c is the verdict of the residue's candidate entry c (0: no crosspeak)
// against the partner residue's entry d (0: none; all 0 when the partner is outside the chain).
// An attempt then reads one line per partner cell, and the lines of a residue follow each other.
// A pre-assigned residue's crosspeak is its entry 1. The cells' entries are kept beside the
// assignment (SearchState::entry).
inline constexpr std::int32_t line_candidates = 6;
inline constexpr std::int64_t line_bytes = 64;

// A data set read through candidate lines: its partner cells (in ScoreIndex::line_cells) and the
// first line of its residue 1; residue r's line for partner k is first + (r - 1) * npartner + k.
struct LineSet {
  bool on = false;
  std::int32_t first_cell = 0, last_cell = 0;
  std::int64_t first_line = 0;
};

struct ScoreIndex {
  std::int32_t nres = 0;
  bool half_bytes = false;  // two verdicts a byte (the even entry in the low half) or one
  std::uint32_t width = 0;  // entries a table row
  bool shared = false;      // some tables are shared: some data set has column partners
  std::vector<SetScore> sets;
  std::vector<TablePartner> tables;
  std::vector<RowPartner> rows;
  std::vector<ScoreLink> links;
  std::vector<std::vector<ScoreEntry>> entries;  // per data set: npeak rows of nshift entries
  std::vector<std::int64_t> stride;              // per data set: entries a row
  std::vector<std::uint8_t> verdict;
  std::vector<LineSet> line_sets;          // per data set
  std::vector<char> entries_read;          // per data set: lines read its cells' entries
  std::vector<std::int32_t> line_cells;    // partner cell offsets, as TablePartner::cell
  std::vector<std::uint8_t> line_storage;  // the lines, from the first 64-byte boundary in it
  std::size_t line_offset = 0;
};

// Residue r's first candidate line in data set s (nullptr when s has none).
inline const std::uint8_t* residue_lines(const ScoreIndex& index, std::int32_t s, std::int32_t r) {
  const LineSet& set = index.line_sets[static_cast<std::size_t>(s - 1)];
  if (!set.on) return nullptr;
  const std::int64_t line =
      set.first_line + static_cast<std::int64_t>(r - 1) * (set.last_cell - set.first_cell);
  return index.line_storage.data() + index.line_offset + line * line_bytes;
}

// Verdict tables take at most this many bytes; one verdict a byte when they all fit so, else two.
inline constexpr std::int64_t verdict_budget = std::int64_t{32} << 20;
// Tables that take at most this many entries as one per data set and partner cell are kept so,
// each read by rows only: a row lookup needs no multiplication, and up to this size the halved
// bytes of shared tables saved no time (measured at 300 and 500 residues). Larger ones are
// shared by the two data sets of a pair, halving the bytes lookups come from.
inline constexpr std::int64_t separate_table_limit = std::int64_t{4} << 20;
// Tables of more entries than this take half-bytes even within the budget: they would not stay
// in a core's cache as bytes, and a half-byte costs less to extract than a cache miss.
inline constexpr std::int64_t byte_table_limit = std::int64_t{16} << 20;
// A data set's partners are summed in 16-bit fields, so a data set with more gets no tables.
inline constexpr std::int32_t max_packed_partners = 32767;

// `attempts`: how many attempts the program run makes on each data set. Data sets whose residues
// and partners' residues have at most `line_limit` candidates (0: none) and whose lines cost
// no more entries than the attempts get candidate lines, their partners' rows evaluated besides
// (for score_cell_fast); the others get tables. A partner gets a table
// only when the table has at most that many entries, so filling tables never costs more than
// evaluating the rows on every attempt would. Tables of more than `byte_limit` entries in all
// take half-bytes; tables of more than `separate_limit` entries as one per data set and partner
// cell are shared by pairs.
ScoreIndex make_score_index(const Model& model,
                            std::int64_t attempts = std::numeric_limits<std::int64_t>::max(),
                            std::int64_t budget = verdict_budget,
                            std::int64_t byte_limit = byte_table_limit,
                            std::int64_t separate_limit = separate_table_limit,
                            std::int32_t line_limit = line_candidates);

// The verdict counts packed into 16-bit fields: good, bad, edge, used from the low end. A change
// of the counts is kept as the packed verdicts after the move minus those before, modulo 2^64:
// with at most 32767 verdicts a field it is unique to the change, and each field is read back as
// a signed 16-bit number once the fields below it are taken off.
inline constexpr std::uint64_t packed_verdict[16] = {
    0,
    1,
    1ull << 16,
    1 | 1ull << 16,
    1ull << 32,
    1 | 1ull << 32,
    1ull << 16 | 1ull << 32,
    1 | 1ull << 16 | 1ull << 32,
};
inline constexpr int packed_used_shift = 48;

// The change of the counts from their packed change.
inline Tally packed_change(std::uint64_t change) {
  std::int32_t field[4];
  for (int k = 0; k < 4; ++k) {
    field[k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(change & 0xffff));
    change = (change - static_cast<std::uint64_t>(static_cast<std::int64_t>(field[k]))) >> 16;
  }
  return {field[0], field[1], field[2], field[3]};
}

// The verdict of a table partner at entry x of a table row.
template <bool half_bytes>
inline std::uint8_t table_verdict(const std::uint8_t* row, std::uint32_t x) {
  if constexpr (half_bytes) {
    return static_cast<std::uint8_t>(row[x >> 1] >> ((x & 1) << 2) & 15);
  } else {
    return row[x];
  }
}

// The search's inner loop: the packed change of the verdicts of the table partners of the cell at
// `cell` (row partners t..end, column partners c..cend) from p_old to p_new, added to `change`.
template <bool half_bytes>
inline std::uint64_t add_table_verdicts(std::uint64_t change, const std::uint8_t* table,
                                        std::uint32_t width, const TablePartner* t,
                                        const TablePartner* end, const TablePartner* c,
                                        const TablePartner* cend, const std::int32_t* cell,
                                        std::int32_t p_old, std::int32_t p_new) {
  // A cell without table partners may have no table at all: no row is formed then.
  if (t == end && c == cend) return change;
  // Crosspeak numbers are never negative, so entries are formed without a sign extension. In
  // bytes the rows are pointers, so that each lookup is one load.
  const std::uint32_t old_at = static_cast<std::uint32_t>(p_old);
  const std::uint32_t new_at = static_cast<std::uint32_t>(p_new);
  const std::uint8_t* const old_row = half_bytes ? table : table + old_at * width;
  const std::uint8_t* const new_row = half_bytes ? table : table + new_at * width;
  const std::uint32_t old_x = half_bytes ? old_at * width : 0;
  const std::uint32_t new_x = half_bytes ? new_at * width : 0;
#pragma GCC unroll 2
  for (; t != end; ++t) {
    const std::uint32_t x =
        static_cast<std::uint32_t>(t->start) + static_cast<std::uint32_t>(cell[t->cell]);
    change -= packed_verdict[table_verdict<half_bytes>(old_row, x + old_x)];
    change += packed_verdict[table_verdict<half_bytes>(new_row, x + new_x)];
  }
#pragma GCC unroll 2
  for (; c != cend; ++c) {
    const std::uint32_t x =
        static_cast<std::uint32_t>(c->start) + static_cast<std::uint32_t>(cell[c->cell]) * width;
    const std::uint8_t* const column = half_bytes ? table : table + x;
    const std::uint32_t at = half_bytes ? x : 0;
    change -= packed_verdict[table_verdict<half_bytes>(column, at + old_at)];
    change += packed_verdict[table_verdict<half_bytes>(column, at + new_at)];
  }
  return change;
}

// The same through candidate lines: the partner cells at offsets k..end of the moving cell, whose
// entries are at `entry` (the moving cell's own), from own entry c_old to c_new.
inline std::uint64_t add_line_verdicts(std::uint64_t change, const std::uint8_t* line,
                                       const std::int32_t* k, const std::int32_t* end,
                                       const std::uint8_t* entry, std::uint32_t c_old,
                                       std::uint32_t c_new) {
#pragma GCC unroll 2
  for (; k != end; ++k, line += line_bytes) {
    const std::uint8_t* const row = line + (static_cast<std::uint32_t>(entry[*k]) << 3);
    change -= packed_verdict[row[c_old]];
    change += packed_verdict[row[c_new]];
  }
  return change;
}

// The same for the partners whose rows are evaluated.
std::uint64_t add_row_verdicts(std::uint64_t change, const ScoreIndex& index, std::int32_t s,
                               const std::int32_t* cell, std::int32_t p_old, std::int32_t p_new);

// Whether data set s's partners fit the packed sums.
inline bool packed_scoring(const ScoreIndex& index, std::int32_t s) {
  const SetScore& set = index.sets[static_cast<std::size_t>(s - 1)];
  return (set.last_column - set.first_table) + (set.last_row - set.first_row) <=
         max_packed_partners;
}

// score_cell through the index: the same results without walking rows of other data sets.
Tally score_cell_fast(const ScoreIndex& index, const Assignment& a, std::int32_t r, std::int32_t s,
                      std::int32_t p);

// The change of the three counts when cell (r, s) changes from p_old to p_new: score_cell for
// p_new minus score_cell for p_old, both against the unchanged assignment.
Tally score_move(const ScoreIndex& index, const Assignment& a, std::int32_t r, std::int32_t s,
                 std::int32_t p_old, std::int32_t p_new);

}  // namespace xpassign
