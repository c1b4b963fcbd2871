/*
 * Turns the records behind a consensus into per-residue evidence. Connection rows say which column
 * of one set should match which column of another, a given number of residues away. weigh_links
 * follows those rows through the consensus cells, counts the links that miss, looks for other
 * records that would fit as well, and joins residues with fitting links into stretches. Margins
 * and raw agreement are added afterwards to the entries it returns. Residues are 0-based
 * throughout, while sets, records and the columns of the connection table are 1-based, with record
 * 0 meaning none.
 */
#include "consensus/evidence.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "io/fatal.h"
#include "peaklists/load_file.h"
#include "peaklists/peak_list.h"
#include "peaklists/reader_text.h"

namespace xpassign {

namespace fs = std::filesystem;

namespace {

// Values at or beyond this stand for "not observed" in a record.
constexpr double kAbsent = 9999.0;

// NaN and infinities are absent too, and the sign is ignored, so -9999 counts as absent like 9999.
bool present(double value) {
  return std::isfinite(value) && std::fabs(value) < kAbsent;
}

// The whole word must be a number that fits an int: "12a", an empty word and an overflow all fail.
// `ok` is only ever cleared here, so one flag can be passed through a row of calls and tested once
// at the end.
int whole(std::string_view word, bool& ok) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  ok = ok && error == std::errc() && end == word.data() + word.size();
  return value;
}

// The residue types a label names; a label with residue numbers (or none) is not narrowed here.
bool label_allows(const std::string& label, char code) {
  if (label.empty() || label.find_first_of("0123456789") != std::string::npos) return true;
  // Without digits the label is read as a list of one-letter codes: "GS" allows G and S and rules
  // out A.
  return label.find(code) != std::string::npos;
}

// One side of a link: the value of column `col` of the record set k gives residue i.
struct Side {
  // Null marks a side with no usable value; links_of tests this before it reads the record or
  // column.
  const SetRecords* set = nullptr;
  int record = 0;  // 1-based; 0 = none
  int col = 0;     // 0-based
};

// Gives an empty Side when the residue lies off the end of the sequence, the set or column does
// not exist, or the cell holds no known record. This is also what keeps out-of-range connection
// rows harmless, since the reader does not check their ranges.
Side side(const Consensus& c, const std::vector<SetRecords>& sets, int i, int set, int col) {
  if (i < 0 || i >= c.nres || set < 1 || set > c.nspec) return {};
  const SetRecords& s = sets[static_cast<std::size_t>(set - 1)];
  // Cells run residue by residue, with the sets side by side: with 2 sets, residue 3 in set 2 is
  // cell 3 * 2 + 2 - 1 = 7.
  const int record = c.cell[static_cast<std::size_t>(i * c.nspec + set - 1)].peak;
  if (record < 1 || record > static_cast<int>(s.values.size())) return {};
  if (col < 1 || col > static_cast<int>(s.values[static_cast<std::size_t>(record - 1)].size()))
    return {};
  // The column turns from 1-based to 0-based here, the form value_of and tolerance_of take.
  return {&s, record, col - 1};
}

// Takes a 1-based record but a 0-based column and checks neither, so both must come from side() or
// from a loop over the set's own records.
double value_of(const SetRecords& set, int record, int col) {
  return set.values[static_cast<std::size_t>(record - 1)][static_cast<std::size_t>(col)];
}

double tolerance_of(const SetRecords& set, int record, int col) {
  return set.tolerance[static_cast<std::size_t>(record - 1)][static_cast<std::size_t>(col)];
}

// A value a record of the residue meets in a neighbour's record: its column and that value.
struct Partner {
  // A column of the residue's own record; the value beside it comes from the linked record.
  int col = 0;
  double value = 0;
};

// Counts the partner values this record meets within its own tolerance, the limit included. An
// absent value never fits. With 58.3 against a partner of 58.1 and a tolerance of 0.3 the link
// fits; with a tolerance of 0.1 it does not.
int fitting(const SetRecords& set, int record, const std::vector<Partner>& partners) {
  int good = 0;
  for (const Partner& p : partners) {
    const double v = value_of(set, record, p.col);
    good += present(v) && std::fabs(v - p.value) <= tolerance_of(set, record, p.col) ? 1 : 0;
  }
  return good;
}

// The records of the set, other than `own`, of the residue's type, that fit at least `want` of
// the partner values.
int count_alternatives(const SetRecords& set, int own, const std::vector<Partner>& partners,
                       int want, char code) {
  int out = 0;
  const auto nrecord = static_cast<int>(set.values.size());
  for (int r = 1; r <= nrecord; ++r) {
    if (r == own || !label_allows(set.label[static_cast<std::size_t>(r - 1)], code)) continue;
    // `want` is what the residue's own record reaches, so a rival must do at least as well. If the
    // own record fits nothing, `want` is 0 and each other record its label allows counts.
    out += fitting(set, r, partners) >= want ? 1 : 0;
  }
  return out;
}

// Links between residue i and i + 1, and how many of them do not fit.
struct Joint {
  // Each link is entered from both residues, so it counts twice here, once with each record's
  // tolerance. The stretches only ask whether there are links and whether one is bad, which the
  // doubling does not change.
  int links = 0;
  int bad = 0;
};

// Each link once: a row and its mirror (the neighbour's column against this one, the offset
// reversed) are the same link.
std::vector<ConnectionRow> distinct_links(const std::vector<ConnectionRow>& rows) {
  std::vector<ConnectionRow> out;
  const auto same = [](const ConnectionRow& x, const ConnectionRow& y) {
    return x.set_a == y.set_a && x.set_b == y.set_b && x.col_a == y.col_a && x.col_b == y.col_b &&
           x.offset == y.offset;
  };
  for (const ConnectionRow& row : rows) {
    // The row (1, 1, 2, 3, -1) has the mirror (1, 1, 3, 2, 1). Keeping both would count one
    // physical link twice in `links` and `bad`.
    const ConnectionRow mirror{row.set_b, row.set_a, row.col_b, row.col_a, -row.offset};
    bool seen = false;
    for (const ConnectionRow& kept : out) seen = seen || same(kept, row) || same(kept, mirror);
    if (!seen) out.push_back(row);
  }
  return out;
}

// The links of residue i's record in set k, from either end of a row: the partner values it
// meets, counted into `e` and into the joints with the neighbours.
std::vector<Partner> links_of(const Consensus& c, const std::vector<SetRecords>& sets,
                              const std::vector<ConnectionRow>& links, int i, int k, Evidence& e,
                              std::vector<Joint>& joints) {
  std::vector<Partner> partners;
  for (const ConnectionRow& row : links) {
    for (const bool first : {true, false}) {
      // A row applies when set k is at the end being looked at. With offset 0 both ends lie in the
      // same residue, so the second end is skipped and the link is counted once.
      if ((first ? row.set_a : row.set_b) != k || (!first && row.offset == 0)) continue;
      // Seen from the second end the neighbour lies the other way: a row with offset -1 links
      // residue 5 to 4 from its first end, and residue 4 to 5 from its second.
      const int d = first ? row.offset : -row.offset;
      const Side own = side(c, sets, i, k, first ? row.col_a : row.col_b);
      const Side other =
          side(c, sets, i + d, first ? row.set_b : row.set_a, first ? row.col_b : row.col_a);
      if (own.set == nullptr || other.set == nullptr) continue;
      const double a = value_of(*own.set, own.record, own.col);
      const double b = value_of(*other.set, other.record, other.col);
      // A value that was not observed is no evidence either way, so the link counts neither as
      // fitting nor as bad.
      if (!present(a) || !present(b)) continue;
      // The neighbour's value is kept with the own column, so that other records of this set can
      // be tried in the same place by count_alternatives.
      partners.push_back({own.col, b});
      const int bad = std::fabs(a - b) <= tolerance_of(*own.set, own.record, own.col) ? 0 : 1;
      ++e.links;
      e.bad += bad;
      if (d == 1 || d == -1) {
        // Joint j lies between residues j and j + 1, so a neighbour before i uses i - 1. The index
        // is in range because side() has already found a record at i + d.
        Joint& joint = joints[static_cast<std::size_t>(d == 1 ? i : i - 1)];
        ++joint.links;
        joint.bad += bad;
      }
    }
  }
  return partners;
}

}  // namespace

namespace {

std::string load(const std::string& path) {
  try {
    return peaks::load_file(path);
  } catch (const FatalError& error) {
    // Rethrown with the path in front, so the message names the file that could not be read.
    throw failure(path + ": " + error.what(), false);
  }
}

}  // namespace

// For "work/refined/r1/rslt_001.txt" the raw file is "work/r1/rslt_001.txt". It is all or nothing:
// one file outside a "refined" folder, or one raw file missing, empties the list, so the raw
// agreement never rests on part of the runs.
std::vector<std::string> unrefined_files(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const std::string& f : files) {
    const fs::path path(f);
    const fs::path run = path.parent_path();
    if (run.parent_path().filename() != "refined") return {};
    const fs::path raw = run.parent_path().parent_path() / run.filename() / path.filename();
    if (!fs::is_regular_file(raw, ec)) return {};
    out.push_back(raw.string());
  }
  return out;
}

void add_raw_agreement(std::vector<Evidence>& evidence, const Consensus& consensus,
                       const ResultRuns& raw) {
  // Runs of another shape would be indexed wrongly, so they leave raw_agree as it was. The test on
  // nrun also guards the division below.
  if (raw.nres != consensus.nres || raw.layout.nspec != consensus.nspec || raw.nrun == 0) return;
  const auto nspec = static_cast<std::size_t>(consensus.nspec);
  const std::size_t ncell = static_cast<std::size_t>(consensus.nres) * nspec;
  for (std::size_t i = 0; i < evidence.size(); ++i) {
    int agree = 0;
    for (std::size_t r = 0; r < static_cast<std::size_t>(raw.nrun); ++r) {
      bool all = true;
      for (std::size_t k = 0; k < nspec && all; ++k) {
        // A run agrees on a residue only if each data set holds the consensus record there. The
        // sign of the run's entry is dropped first, and no record against no record agrees as
        // well. Three runs of four give 0.75.
        all = std::abs(raw.peak[r * ncell + i * nspec + k]) == consensus.cell[i * nspec + k].peak;
      }
      agree += all ? 1 : 0;
    }
    evidence[i].raw_agree = static_cast<double>(agree) / raw.nrun;
  }
}

bool shows_cb(const Mapping& mapping) {
  for (const MappedSet& set : mapping.sets) {
    // A substring test in lower case, so the name is also found inside a longer list of
    // experiments.
    if (set.experiments.find("hncacb") != std::string::npos ||
        set.experiments.find("cbcaconh") != std::string::npos)
      return true;
  }
  return false;
}

std::vector<ConnectionRow> read_connection_text(std::string_view text, const std::string& file) {
  const std::vector<std::string_view> words = peaks::split_words(text);
  bool ok = !words.empty();
  const int n = ok ? whole(words[0], ok) : 0;
  // The words after the count must make exactly n rows of five: a count of 2 needs 11 words in
  // all. A lone "0" is a valid empty table. The first test in the chain keeps size() - 1 from
  // wrapping when there are no words.
  ok = ok && n >= 0 && (words.size() - 1) / 5 == static_cast<std::size_t>(n) &&
       (words.size() - 1) % 5 == 0;
  std::vector<ConnectionRow> rows;
  for (int r = 0; ok && r < n; ++r) {
    const auto at = 1 + 5 * static_cast<std::size_t>(r);
    // Values inside braces are evaluated left to right, so the five calls share `ok` in order. One
    // bad word rejects the whole table.
    rows.push_back({whole(words[at], ok), whole(words[at + 1], ok), whole(words[at + 2], ok),
                    whole(words[at + 3], ok), whole(words[at + 4], ok)});
  }
  if (!ok) {
    throw failure(file +
                      ": expected the number of connection rows, then that many rows of five "
                      "whole numbers",
                  false);
  }
  return rows;
}

std::vector<ConnectionRow> read_connections(const std::string& dir) {
  const std::string path = dir + "/connect.txt";
  return read_connection_text(load(path), path);
}

std::vector<Margin> read_margin_text(std::string_view text, const std::string& file, int nres) {
  peaks::LineCursor cursor{text};
  std::string_view line;
  const auto fail = [&](const std::string& what) {
    throw failure(file + " line " + std::to_string(cursor.number) + ": " + what, false);
  };
  // Only the start of the header is compared, so columns after the margin may vary.
  if (!cursor.next(line) || !line.starts_with("residue\tcode\trecord\tagree\tnrun\tmargin"))
    fail("expected the header 'residue code record agree nrun margin alternative status'");
  std::vector<Margin> out;
  while (cursor.next(line)) {
    if (line.empty()) continue;
    std::vector<std::string_view> f;
    // Splits at single tabs and keeps empty fields, so that a blank cell does not shift the
    // columns after it.
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      f.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    bool ok = f.size() >= 6;
    const int residue = ok ? whole(f[0], ok) : 0;
    const int record = ok ? whole(f[2], ok) : 0;
    double margin = 0;
    if (ok && f[5] == "inf") {
      // "inf" is the written form for no alternative, and is taken before the number parser sees
      // it.
      margin = HUGE_VAL;
    } else if (ok) {
      ok = peaks::parse_number(f[5], margin) && margin >= 0;
    }
    // Residues must run 1, 2, 3 without gaps, which is what lets the result be indexed by residue.
    // A repeated or missing row fails on its own line.
    if (!ok || residue != static_cast<int>(out.size()) + 1 || record < 0)
      fail("expected residue " + std::to_string(out.size() + 1) +
           ", its code, record, agreement, runs and a margin (a number from 0, or inf)");
    out.push_back({record, margin});
  }
  if (static_cast<int>(out.size()) != nres)
    fail("the table has " + std::to_string(out.size()) + " residues, the result files " +
         std::to_string(nres));
  return out;
}

// Looks in the result file's folder first and then one level up, and the first table found wins.
// An empty folder name means the current directory, above which it does not go.
std::vector<Margin> find_margins(const std::string& result_file, int nres) {
  std::error_code ec;
  fs::path dir = fs::path(result_file).parent_path();
  for (int up = 0; up < 2; ++up, dir = dir.parent_path()) {
    const fs::path path = (dir.empty() ? fs::path(".") : dir) / "refinement.tsv";
    if (fs::is_regular_file(path, ec)) return read_margin_text(load(path), path.string(), nres);
    if (dir.empty()) break;
  }
  return {};
}

void add_margins(std::vector<Evidence>& evidence, const Consensus& consensus,
                 const std::vector<Margin>& margins) {
  // The table has one record per residue, which matches cell[i] only when there is a single data
  // set. An empty table, from find_margins finding none, also ends here and leaves the margins
  // untouched.
  if (margins.size() != evidence.size() || consensus.nspec != 1) return;
  for (std::size_t i = 0; i < evidence.size(); ++i) {
    const bool same = margins[i].record == consensus.cell[i].peak;
    // The margin speaks for the table's own record, so it says nothing for a different consensus
    // record.
    evidence[i].margin = same ? margins[i].margin : 0;
  }
}

std::vector<Evidence> weigh_links(const Consensus& consensus, const std::vector<SetRecords>& sets,
                                  const std::vector<ConnectionRow>& rows) {
  std::vector<Evidence> out(static_cast<std::size_t>(consensus.nres));
  std::vector<Joint> joints(out.size());
  const std::vector<ConnectionRow> links = distinct_links(rows);
  for (int i = 0; i < consensus.nres; ++i) {
    Evidence& e = out[static_cast<std::size_t>(i)];
    for (int k = 1; k <= consensus.nspec; ++k) {
      const std::vector<Partner> partners = links_of(consensus, sets, links, i, k, e, joints);
      // Without a usable link there is nothing to compare other records by, so `alternatives` is
      // left alone.
      if (partners.empty()) continue;
      const SetRecords& set = sets[static_cast<std::size_t>(k - 1)];
      const int own = consensus.cell[static_cast<std::size_t>(i * consensus.nspec + k - 1)].peak;
      const char code = consensus.code[static_cast<std::size_t>(i)];
      const int alternatives =
          count_alternatives(set, own, partners, fitting(set, own, partners), code);
      // Sets are not added up: the residue keeps the count of its most ambiguous set.
      e.alternatives = std::max(e.alternatives, alternatives);
    }
  }
  // Stretches of residues joined by links that all fit: a stretch placed wrongly as a whole
  // (two similar segments swapped) is short and bounded by links that do not fit.
  for (std::size_t start = 0; start < out.size();) {
    // Runs after the loop above because a joint collects links from both of its residues. With
    // five residues whose joints are good, good, without links, good, the stretches are 3, 3, 3,
    // 2, 2. A residue with no fitting joint on either side gets 1.
    std::size_t end = start + 1;
    while (end < out.size() && joints[end - 1].links > 0 && joints[end - 1].bad == 0) ++end;
    for (std::size_t i = start; i < end; ++i) out[i].stretch = static_cast<int>(end - start);
    start = end;
  }
  return out;
}

}  // namespace xpassign
