// The likelihood of the refinement and its moves on small hand-made problems.
#include "refine/refine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include "formats/result_files.h"
#include "io/fatal.h"
#include "refine/likelihood.h"
#include "refine/margins.h"
#include "refine/search.h"

namespace xpassign::refine {
namespace {

// Typical CA and CB shifts of the residue types used below.
struct Shift {
  char code;
  double ca, cb;  // NaN: none
};
constexpr Shift kShifts[] = {{'A', 52.5, 19.2}, {'G', 45.1, NAN},  {'S', 58.4, 63.7},
                             {'L', 55.2, 42.0}, {'K', 56.9, 32.8}, {'V', 62.1, 32.6},
                             {'E', 57.0, 30.1}, {'T', 61.8, 69.9}, {'D', 54.3, 40.9}};

Shift shift_of(char code) {
  for (const Shift& s : kShifts)
    if (s.code == code) return s;
  return {code, 56.0, 35.0};
}

// A chain whose record k is the spin system of residue k: own CA, CB and those of the residue
// before, each moved by `noise[k]` so that records differ. Every record may stand anywhere.
Problem chain(const std::string& sequence, double noise = 0.0) {
  Problem p;
  p.nres = p.nrec = static_cast<int>(sequence.size());
  p.model.sequence = sequence;
  p.links = {{3, 5, kCA, 0.1}, {4, 6, kCB, 0.1}};
  for (int k = 1; k <= p.nrec; ++k) {
    const Shift own = shift_of(sequence[static_cast<std::size_t>(k - 1)]);
    const Shift prev =
        k > 1 ? shift_of(sequence[static_cast<std::size_t>(k - 2)]) : Shift{'-', NAN, NAN};
    const double wobble = noise * std::sin(7.0 * k);
    p.own.insert(p.own.end(), {own.ca + wobble, own.cb});
    p.prev.insert(p.prev.end(), {prev.ca - wobble, prev.cb});
  }
  for (char c : sequence) {
    const char* codes = "ACDEFGHIKLMNPQRSTVWY";
    p.type.push_back(static_cast<int>(std::string(codes).find(c)));
  }
  p.allowed.assign(static_cast<std::size_t>(p.nrec * p.nres), 1);
  p.fixed.assign(static_cast<std::size_t>(p.nres), 0);
  p.fixed_owner.assign(static_cast<std::size_t>(p.nrec), 0);
  return p;
}

std::vector<int> identity(const Problem& p) {
  std::vector<int> a(static_cast<std::size_t>(p.nres) + 2, 0);
  std::iota(a.begin() + 1, a.end() - 1, 1);
  return a;
}

TEST(RefineLikelihood, NearScoresAboveBorderlineAboveFarAndFarIsBounded) {
  const Problem p = chain("AKLE");
  const Terms terms = make_terms(p, {});
  const double sigma = 0.1;
  double last = INFINITY;
  for (double d : {0.0, 0.1, 0.2, 0.3, 0.5}) {
    const double score = pair_term(terms, 56.9 + d, 56.9, kCA, sigma, 8);  // K
    EXPECT_LT(score, last) << "difference " << d;
    last = score;
  }
  // Far apart, one of the two is taken for a stray peak: the cost does not grow without end.
  const double far = pair_term(terms, 57.9, 56.9, kCA, sigma, 8);
  const double farther = pair_term(terms, 59.9, 56.9, kCA, sigma, 8);
  EXPECT_LT(far, last);
  EXPECT_NEAR(far, farther, 1.0);
  EXPECT_GT(pair_term(terms, 56.9, 56.9, kCA, sigma, 8), 0.0);
  EXPECT_LT(pair_term(terms, 59.0, 56.9, kCA, sigma, 8), 0.0);
}

TEST(RefineLikelihood, ResidueTypeFitFromTheCarbons) {
  const Problem p = chain("AGSLKV");
  const Terms terms = make_terms(p, {});
  const LikelihoodParams params;
  struct Case {
    double v;
    int carbon, type;
    double expected;  // NaN: only its sign is checked against `positive`
    bool positive;
  } cases[] = {
      {45.2, kCA, 5, NAN, true},                           // glycine CA where glycines are
      {45.2, kCA, 0, NAN, false},                          // the same CA at an alanine
      {NAN, kCB, 5, 0.0, false},                           // glycine shows no CB: as expected
      {NAN, kCB, 0, std::log(params.p_missing), false},    // an alanine's CB not seen
      {30.0, kCB, 5, std::log(params.p_artefact), false},  // a CB at a glycine is a stray
      {63.9, kCB, 15, NAN, true},                          // serine CB
  };
  for (const Case& c : cases) {
    const double s = single_term(terms, c.v, c.carbon, 0.1, c.type);
    if (!std::isnan(c.expected)) {
      EXPECT_DOUBLE_EQ(s, c.expected) << c.v;
    } else {
      EXPECT_EQ(s > 0, c.positive) << c.v << " type " << c.type;
    }
  }
}

TEST(RefineLikelihood, AnAmideNOfGlycineFitsAGlycineNotAnAlanine) {
  const Problem p = chain("AGSLKV");
  const Terms terms = make_terms(p, {});
  EXPECT_GT(amide_term(terms, 109.0, 0.1, 5), 1.0);
  EXPECT_LT(amide_term(terms, 109.0, 0.1, 0), -1.0);
  EXPECT_EQ(amide_term(terms, NAN, 0.1, 0), 0.0);
}

TEST(RefineLikelihood, NeighboursDeviatingAlikeGainOnlyWithoutCb) {
  // Three lysine records: two with CA 2 sds above the type's mean, one 2 sds below. Without CB
  // the two alike gain as neighbours and the opposite ones lose; with a CB link the term is off.
  Problem p = chain("KKK");
  const double mean = 56.9, sd = 2.0;  // of lysine's CA, near the table's
  p.links = {{3, 4, kCA, 0.1}};
  p.own = {mean + 2 * sd, mean + 2 * sd, mean - 2 * sd};
  p.prev = {NAN, NAN, NAN};
  const Tables t = make_tables(p, {});
  ASSERT_EQ(t.ncontext, 1);
  const int slot = t.slot[1];
  EXPECT_GT(context_score(t, 1, slot, 2, slot), 0.5);
  EXPECT_LT(context_score(t, 1, slot, 3, slot), -0.5);
  EXPECT_EQ(context_score(t, 1, slot, 0, slot), 0.0);
  const Problem with_cb = chain("KKK");
  EXPECT_EQ(make_tables(with_cb, {}).ncontext, 0);
}

TEST(RefineLikelihood, TheTruthScoresAboveEveryOtherOrder) {
  const Problem p = chain("AGSLK", 0.05);
  const Tables t = make_tables(p, {});
  const double truth = total_score(t, identity(p));
  std::vector<int> order = {1, 2, 3, 4, 5};
  while (std::next_permutation(order.begin(), order.end())) {
    std::vector<int> a = {0};
    a.insert(a.end(), order.begin(), order.end());
    a.push_back(0);
    EXPECT_LT(total_score(t, a), truth);
  }
}

TEST(RefineSearch, EveryMoveKeepsScoreAndOwnersInStepAndUndoes) {
  const Problem p = chain("AGSLKVETDA", 0.05);
  const Tables t = make_tables(p, {});
  const auto cands = candidate_lists(p);
  State s = make_state(p, t, std::vector<int>(static_cast<std::size_t>(p.nres) + 2, 0));
  Work w = make_work(p);
  Random random{7};
  for (int n = 0; n < 3000; ++n) {
    if (!propose_move(p, cands, s, w, random) || !change_allowed(p, s, w)) continue;
    const std::vector<int> before = s.a;
    const double score = s.score;
    const double delta = apply_change(t, s, w);
    ASSERT_NEAR(s.score, total_score(t, s.a), 1e-6);
    for (int r = 1; r <= p.nres; ++r) {
      const int k = s.a[static_cast<std::size_t>(r)];
      if (k != 0) {
        ASSERT_EQ(s.owner[static_cast<std::size_t>(k)], r);
      }
    }
    ASSERT_EQ(std::count_if(s.owner.begin() + 1, s.owner.end(), [](int o) { return o != 0; }),
              std::count_if(s.a.begin() + 1, s.a.end() - 1, [](int k) { return k != 0; }));
    if (n % 2 == 0) {
      undo_change(s, w);
      s.score -= delta;
      ASSERT_EQ(s.a, before);
      ASSERT_NEAR(s.score, score, 1e-9);
    }
  }
}

TEST(RefineSearch, FindsTheTruthFromNothingTheSameWayForASeedOnAnyThreads) {
  const Problem p = chain("AGSLKVETDKGALS", 0.05);
  const Tables t = make_tables(p, {});
  const std::vector<std::vector<int>> starts(
      2, std::vector<int>(static_cast<std::size_t>(p.nres) + 2, 0));
  const Refined first = refine_problem(p, t, starts, {{40000, 1.0, 0.02}, 1.0, 3, 1});
  const Refined again = refine_problem(p, t, starts, {{40000, 1.0, 0.02}, 1.0, 3, 2});
  EXPECT_EQ(first.best_state.a, identity(p));
  EXPECT_EQ(first.best_state.a, again.best_state.a);
  EXPECT_EQ(margins_text(p, first), margins_text(p, again));
  for (int r = 1; r <= p.nres; ++r) {
    EXPECT_GT(first.margins[static_cast<std::size_t>(r)].margin, 1.0) << r;
  }
}

TEST(RefineMargins, TwoRecordsTheDataCannotTellApartAreATie) {
  // Without noise the glycines 3 and 8 have the same records and the same neighbours.
  const Problem p = chain("LAGSVLAGSE");
  const Tables t = make_tables(p, {});
  const Refined r = refine_problem(p, t, {identity(p)}, {{20000, 1.0, 0.02}, 1.0, 1, 1});
  EXPECT_LT(r.margins[3].margin, kTie);
  EXPECT_LT(r.margins[8].margin, kTie);
  EXPECT_NE(margins_text(p, r).find("\ttie\n"), std::string::npos);
  EXPECT_GT(r.margins[1].margin, kTie);
}

}  // namespace
}  // namespace xpassign::refine

namespace xpassign::refine {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void spill(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The prepared fixture folder with its one data set of whole spin systems: the HNCACB records of
// residues 2-6 of MQIFVK, linked at the residue before through CA and CB.
fs::path whole_folder(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("xpassign-refine-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path fixture = fs::path(XPASSIGN_FIXTURES) / "prepared";
  for (const char* f : {"sequence.txt", "set1.txt", "mapping.tsv"}) fs::copy(fixture / f, dir / f);
  spill(dir / "connect.txt", "2\n1 1 5 3 -1\n1 1 6 4 -1\n");
  return dir;
}

// A result file of the six residues holding `records` (0 none), values left at 0.0.
std::string result_text(const std::vector<int>& records) {
  std::string text;
  char line[128];
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::snprintf(line, sizeof line, "%2c%4zu%4d%8.1f%8.1f%8.1f%8.1f%8.1f%8.1f\r\n", "MQIFVK"[i],
                  i + 1, records[i], 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    text += line;
  }
  return text;
}

RefineInput input_for(const fs::path& dir, int nrun) {
  RefineInput input;
  input.files = {(dir / "sequence.txt").string(),
                 {(dir / "set1.txt").string()},
                 (dir / "connect.txt").string(),
                 dir.string()};
  for (int r = 1; r <= nrun; ++r) {
    const fs::path result = dir / ("rslt_00" + std::to_string(r) + ".txt");
    spill(result, result_text({0, 1, 2, 3, 4, 5}));  // every record one residue off
    input.results.push_back(result.string());
  }
  input.out_dir = (dir / "refined").string();
  return input;
}

TEST(RefineFolder, WritesResultFilesTheConsensusReadsTheSameForASeed) {
  const fs::path dir = whole_folder("bytes");
  RefineInput input = input_for(dir, 2);
  const RefineOutcome first = refine(input);
  ASSERT_TRUE(first.refined) << first.reason;
  ASSERT_EQ(first.written.size(), 2u);
  const std::string bytes = slurp(first.written[0]) + slurp(first.margins_file);
  // The chain the links tell: Q2 = record 2, I3 = 4, F4 = 1, V5 = 5, K6 = 3.
  const ResultRuns runs = read_result_files(first.written, 1);
  ASSERT_EQ(runs.nres, 6);
  const std::vector<int> truth = {0, 2, 4, 1, 5, 3};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(std::abs(runs.peak[i]), truth[i]) << i;
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 6 + 1 + 6)
      << "six residue lines and no spare line, a header and six margin lines";
  refine(input);
  EXPECT_EQ(slurp(first.written[0]) + slurp(first.margins_file), bytes);
  fs::remove_all(dir);
}

TEST(RefineFolder, TwoDataSetsArePassedThroughWithNothingWritten) {
  const fs::path dir = whole_folder("split");
  const fs::path fixture = fs::path(XPASSIGN_FIXTURES) / "prepared";
  fs::copy(fixture / "set2.txt", dir / "set2.txt");
  fs::copy(fixture / "connect.txt", dir / "connect.txt", fs::copy_options::overwrite_existing);
  RefineInput input = input_for(dir, 1);
  input.files.sets.push_back((dir / "set2.txt").string());
  const RefineOutcome outcome = refine(input);
  EXPECT_FALSE(outcome.refined);
  EXPECT_NE(outcome.reason.find("2 data sets"), std::string::npos) << outcome.reason;
  EXPECT_FALSE(fs::exists(input.out_dir));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace xpassign::refine

namespace xpassign::refine {
namespace {

// Damaged or foreign inputs are refused with one line naming the file, and nothing is written:
// never a refined file in the place of an input, never a record left out silently.
TEST(RefineFolder, RefusesForeignResultsAndOutputsOverInputs) {
  struct Case {
    const char* name;
    std::string result;  // the first result file's bytes; empty: the usual one
    bool out_in_folder;  // --out names the folder holding the result files
    const char* expected;
  };
  std::string other_sequence = result_text({0, 1, 2, 3, 4, 5});
  other_sequence[1] = 'A';
  const Case cases[] = {
      {"over_input", "", true, "would replace the input"},
      {"record_beyond", result_text({0, 1, 2, 3, 4, 9}), false, "line 6: crosspeak 9 is beyond"},
      {"other_sequence", other_sequence, false, "line 1: residue 1 is A"},
  };
  for (const Case& c : cases) {
    const fs::path dir = whole_folder(c.name);
    RefineInput input = input_for(dir, 2);
    if (!c.result.empty())
      for (const std::string& result : input.results) spill(result, c.result);
    if (c.out_in_folder) input.out_dir = dir.string();
    const std::string before = slurp(input.results[0]);
    try {
      refine(input);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FatalError& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
          << c.name << ": " << error.what();
    }
    EXPECT_EQ(slurp(input.results[0]), before) << c.name;
    EXPECT_FALSE(fs::exists(dir / "refinement.tsv") || fs::exists(dir / "refined")) << c.name;
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace xpassign::refine
