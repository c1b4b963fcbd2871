#include "consensus/consensus.h"

#include <gtest/gtest.h>

#include <vector>

namespace xpassign {
namespace {

// One residue and one data set, one crosspeak per run.
ResultRuns one_cell(const std::vector<std::int32_t>& votes) {
  ResultRuns runs;
  runs.layout = {1, 1};
  runs.nrun = static_cast<int>(votes.size());
  runs.nres = 1;
  runs.code = std::string(1, 'A');
  runs.number = {1};
  runs.peak = votes;
  return runs;
}

// Residues A 1 and B 2, two data sets, four crosspeaks a run.
ResultRuns two_residues_two_sets(const std::vector<std::int32_t>& peaks) {
  ResultRuns runs;
  runs.layout = {2, 0};
  runs.nrun = static_cast<int>(peaks.size() / 4);
  runs.nres = 2;
  runs.code = std::string("AB");
  runs.number = {1, 2};
  runs.peak = peaks;
  return runs;
}

TEST(Consensus, MostFrequentCrosspeak) {
  struct Case {
    std::vector<std::int32_t> votes;
    ConsensusCell expected;
  };
  const Case cases[] = {
      {{5, 3, 5}, {5, 2, 0, true}},
      {{5, 3}, {3, 1, 0, true}},         // a tie goes to the smaller crosspeak
      {{-3, 3, 2, 2}, {2, 2, 0, true}},  // ... also when one side holds conflict marks
      {{0, 4}, {0, 1, 0, true}},         // 0 is the smallest answer of all
      {{0, 0, 0}, {0, 3, 0, false}},
      {{-7, 7, 7}, {7, 3, 1, true}},  // a conflict mark counts as the same crosspeak
      {{-7, -7, 2}, {7, 2, 2, true}},
      {{9, -4, 11}, {4, 1, 1, true}},
      {{2, -9, -9, -9, 2}, {9, 3, 3, true}},
  };
  for (const Case& c : cases) {
    const Consensus consensus = form_consensus(one_cell(c.votes));
    ASSERT_EQ(consensus.cell.size(), 1u);
    const ConsensusCell& cell = consensus.cell[0];
    const std::string label = ::testing::PrintToString(c.votes);
    EXPECT_EQ(cell.peak, c.expected.peak) << label;
    EXPECT_EQ(cell.count, c.expected.count) << label;
    EXPECT_EQ(cell.conflicts, c.expected.conflicts) << label;
    EXPECT_EQ(cell.any_peak, c.expected.any_peak) << label;
  }
}

TEST(Consensus, SecondAnswer) {
  struct Case {
    std::vector<std::int32_t> votes;
    RunnerUp expected;
  };
  const Case cases[] = {
      {{5, 5, 5}, {0, 0}},                              // no other answer
      {{5, 3, 5}, {3, 1}},           {{5, 3}, {5, 1}},  // a tie: the larger crosspeak is second
      {{0, 4, 4, 0, 9}, {4, 2}},                        // 0 wins the tie, 4 is second
      {{9, 9, 9, -2, 2, 7}, {2, 2}}, {{1, 2, 3, 3, 2}, {3, 2}},
  };
  for (const Case& c : cases) {
    const Consensus consensus = form_consensus(one_cell(c.votes));
    const std::string label = ::testing::PrintToString(c.votes);
    EXPECT_EQ(consensus.second[0].peak, c.expected.peak) << label;
    EXPECT_EQ(consensus.second[0].count, c.expected.count) << label;
  }
}

// A residue is trusted by the runs that gave its consensus crosspeak in every data set at once:
// agreeing in each data set separately is not enough.
TEST(Consensus, ResidueConfidenceNeedsAllDataSetsOfOneRun) {
  const Consensus consensus =
      form_consensus(two_residues_two_sets({1, 2, 5, 0,  // residue 1 sets 1, 2; residue 2 sets 1, 2
                                            1, 9, 5, 0,  //
                                            7, 2, 5, 0,  //
                                            1, -2, 5, 3}));  // a conflict mark still agrees
  EXPECT_EQ(consensus.cell[0].count, 3);
  EXPECT_EQ(consensus.cell[1].count, 3);
  EXPECT_EQ(consensus.agree, (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(confidence(consensus, 0), 0.5);
}

TEST(Consensus, CellsKeepTheirResidueAndDataSet) {
  // Two runs, two residues, two data sets: every cell holds a different crosspeak.
  const Consensus consensus = form_consensus(
      two_residues_two_sets({11, 12, 21, 22,  // run 1: residue 1 sets 1, 2; residue 2 sets 1, 2
                             11, -12, 21, 0}));
  ASSERT_EQ(consensus.cell.size(), 4u);
  EXPECT_EQ(consensus.cell[0].peak, 11);
  EXPECT_EQ(consensus.cell[1].peak, 12);
  EXPECT_EQ(consensus.cell[1].conflicts, 1);
  EXPECT_EQ(consensus.cell[2].peak, 21);
  EXPECT_EQ(consensus.cell[3].peak, 0);
  EXPECT_EQ(consensus.cell[3].count, 1);
}

TEST(Consensus, SummaryCountsStrongAndSharedCrosspeaks) {
  Consensus consensus;
  consensus.nrun = 5;
  consensus.nres = 8;
  consensus.nspec = 1;
  consensus.code = "ABCDEFGH";
  consensus.number = {1, 2, 3, 4, 5, 6, 7, 8};
  consensus.cell = {{4, 5, 0, true}, {4, 4, 0, true}, {4, 3, 0, true}, {6, 5, 1, true},
                    {6, 1, 0, true}, {9, 5, 0, true}, {0, 4, 0, true}, {0, 5, 0, false}};
  const std::vector<SetSummary> at_08 = summarize(consensus, 0.8);
  ASSERT_EQ(at_08.size(), 1u);
  EXPECT_EQ(at_08[0].strong, 4);     // 4 of 5 runs is exactly 0.8: strong
  EXPECT_EQ(at_08[0].with_peak, 7);  // the residue that no run gave a crosspeak is left out
  EXPECT_EQ(at_08[0].shared, 2);     // crosspeaks 4 and 6; 0 is no crosspeak
  EXPECT_EQ(summarize(consensus, 1.0)[0].strong, 3);
  EXPECT_EQ(summarize(consensus, 0.0)[0].strong, 6);  // never a residue whose consensus is 0
}

TEST(Consensus, FrequencyWithTwoDecimals) {
  struct Case {
    int count, nrun;
    const char* text;
  };
  const Case cases[] = {{3, 3, "1.00"}, {2, 3, "0.67"},   {1, 3, "0.33"},   {1, 8, "0.13"},
                        {5, 8, "0.63"}, {1, 200, "0.01"}, {1, 201, "0.00"}, {4, 5, "0.80"}};
  for (const Case& c : cases) {
    EXPECT_EQ(frequency_text(c.count, c.nrun), c.text) << c.count << " of " << c.nrun;
  }
}

}  // namespace
}  // namespace xpassign
