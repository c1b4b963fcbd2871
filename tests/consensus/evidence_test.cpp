#include "consensus/evidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io/fatal.h"

namespace xpassign {
namespace {

constexpr double kNone = 9999.0;

// Five residues in one data set of CA, CA-1 records (tolerance 0.2) linked at -1 as the whole
// layout links them: residue i's CA-1 against residue i-1's CA. The consensus gives residue i
// record `records[i]` (0: none).
struct Chain {
  Consensus consensus;
  std::vector<SetRecords> sets;
  std::vector<ConnectionRow> rows = {{1, 1, 2, 1, -1}, {1, 1, 1, 2, 1}};  // a row and its mirror
};

Chain chain(const std::vector<std::vector<double>>& values, const std::vector<int>& records,
            const std::string& labels) {
  Chain c;
  c.consensus.nres = static_cast<int>(records.size());
  c.consensus.nspec = 1;
  c.consensus.nrun = 1;
  c.consensus.code = std::string(records.size(), 'A');
  for (const int r : records) c.consensus.cell.push_back({r, 1, 0, r != 0});
  SetRecords set;
  set.npeak = static_cast<int>(values.size());
  set.values = values;
  set.tolerance.assign(values.size(), {0.2, 0.2});
  for (std::size_t k = 0; k < values.size(); ++k) set.label.push_back(std::string(1, labels[k]));
  c.sets.push_back(set);
  return c;
}

TEST(Evidence, LinksRivalsAndStretches) {
  // Records 1-4 follow one another (CA of each = CA-1 of the next); record 5's carbons are
  // those of record 3, so it could sit where 3 sits; record 6 too, but it is of another type.
  // A residue whose links all fail has every record of its type for a rival.
  const std::vector<std::vector<double>> values = {{50.0, kNone}, {52.0, 50.1},   {54.0, 51.9},
                                                   {56.0, 54.1},  {54.05, 51.95}, {54.0, 51.9}};
  struct Case {
    const char* what;
    std::vector<int> records;
    std::vector<Evidence> want;  // links, bad, alternatives, stretch
  };
  const Case cases[] = {
      {"a chain in order", {1, 2, 3, 4}, {{1, 0, 0, 4}, {2, 0, 0, 4}, {2, 0, 1, 4}, {1, 0, 0, 4}}},
      {"record 3 swapped for 4: two links break the chain",
       {1, 2, 4, 3},
       {{1, 0, 0, 2}, {2, 1, 2, 2}, {2, 2, 4, 1}, {1, 1, 4, 1}}},
      {"no record on residue 2: no link across it",
       {1, 0, 3, 4},
       {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 1, 2}, {1, 0, 0, 2}}},
  };
  for (const Case& c : cases) {
    Chain ch = chain(values, c.records, "AAAAAB");
    const std::vector<Evidence> got = weigh_links(ch.consensus, ch.sets, ch.rows);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].links, c.want[i].links) << c.what << ", residue " << i + 1;
      EXPECT_EQ(got[i].bad, c.want[i].bad) << c.what << ", residue " << i + 1;
      EXPECT_EQ(got[i].alternatives, c.want[i].alternatives) << c.what << ", residue " << i + 1;
      EXPECT_EQ(got[i].stretch, c.want[i].stretch) << c.what << ", residue " << i + 1;
    }
  }
}

TEST(Evidence, DecidedOnlyWhereTheDataDecide) {
  struct Case {
    const char* what;
    int agree;  // of 10 runs
    Evidence e;
    bool cb_links;
    bool decided;
  };
  const Case cases[] = {
      {"margin 8, found by most runs", 10, {4, 0, 0, 6, 8.0, 0.9}, true, true},
      {"a tie, however the runs agree", 10, {4, 0, 0, 6, 0.0005, 0.9}, true, false},
      {"one link only", 10, {1, 0, 0, 6, 8.0, 0.9}, true, false},
      {"the refinement put another record there", 10, {4, 0, 0, 6, 0.0, 1.0}, true, false},
      {"half the runs, a link that does not fit, a rival", 5, {4, 1, 1, 2, 1.0, 0.2}, true, false},
      {"with CB, a wide margin few runs had found before",
       10,
       {4, 0, 0, 12, 20.0, 0.1},
       true,
       false},
      {"without CB, a short stretch, a narrow margin", 10, {4, 0, 0, 3, 2.0, 0.1}, false, false},
      {"without CB, a long stretch, a wide margin", 10, {4, 0, 0, 30, 20.0, 0.9}, false, true},
      {"no refinement: every run, fitting links", 10, {4, 0, 0, 12, -1, -1}, true, true},
      {"no refinement: few runs, links that do not fit", 4, {4, 2, 1, 2, -1, -1}, true, false},
  };
  for (const Case& c : cases) {
    Consensus consensus;
    consensus.nres = 1;
    consensus.nrun = 10;
    consensus.agree = {c.agree};
    consensus.evidence = {c.e};
    consensus.cb_links = c.cb_links;
    const double p = confidence(consensus, 0);
    EXPECT_EQ(decided(consensus, 0), c.decided) << c.what << ", confidence " << p;
    EXPECT_TRUE(p >= 0 && p <= 1) << c.what;
  }
}

TEST(Evidence, ConfidenceRisesWithAgreementAndMargin) {
  Consensus c;
  c.nres = 1;
  c.nrun = 10;
  double last = -1;
  for (const int agree : {2, 5, 8, 10}) {
    c.agree = {agree};
    c.evidence = {{4, 0, 0, 6, 3.0, -1}};
    const double p = confidence(c, 0);
    EXPECT_GT(p, last) << agree;
    last = p;
  }
  c.evidence = {{4, 0, 0, 6, 0.0, -1}};
  const double tie = confidence(c, 0);
  c.evidence = {{4, 0, 0, 6, 6.0, -1}};
  EXPECT_LT(tie, confidence(c, 0));
}

// Without CB shifts a short stretch that every run agrees on is often placed wrongly as a whole:
// its confidence is lower than that of a long stretch, and than the same evidence with CB.
TEST(Evidence, WithoutCbAShortStretchIsLessSure) {
  Consensus c;
  c.nres = 1;
  c.nrun = 10;
  c.agree = {10};
  const auto at = [&](int stretch, bool cb) {
    c.evidence = {{4, 0, 0, stretch, 8.0, 0.9}};
    c.cb_links = cb;
    return confidence(c, 0);
  };
  EXPECT_LT(at(6, false), at(30, false));
  EXPECT_LT(at(6, false), at(6, true));
}

TEST(Evidence, MarginTableFaultsNameTheLine) {
  const std::string header = "residue\tcode\trecord\tagree\tnrun\tmargin\talternative\tstatus\n";
  const std::vector<Margin> good = read_margin_text(
      header + "1\tM\t0\t8\t8\tinf\t-\tdecided\n2\tQ\t2\t8\t8\t0.500\t3\tdecided\n",
      "refinement.tsv", 2);
  ASSERT_EQ(good.size(), 2u);
  EXPECT_TRUE(std::isinf(good[0].margin));
  EXPECT_EQ(good[1].record, 2);
  EXPECT_DOUBLE_EQ(good[1].margin, 0.5);
  struct Case {
    std::string text;
    int nres;
    const char* where;
  };
  const Case cases[] = {
      {"residue\tcode\n", 0, "line 1"},
      {header + "1\tM\t0\t8\t8\t-1\t-\tdecided\n", 1, "line 2"},
      {header + "2\tM\t0\t8\t8\t1\t-\tdecided\n", 1, "line 2"},
      {header + "1\tM\t0\t8\t8\t1\t-\tdecided\n", 2, "line"},
  };
  for (const Case& c : cases) {
    try {
      read_margin_text(c.text, "refinement.tsv", c.nres);
      ADD_FAILURE() << c.text;
    } catch (const FatalError& error) {
      EXPECT_NE(std::string(error.what()).find("refinement.tsv " + std::string(c.where)),
                std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace xpassign
