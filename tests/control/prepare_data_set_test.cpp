// Residue numbers in labels: which records they print and which residues they mark.
#include <gtest/gtest.h>

#include "control/dialogue.h"
#include "io/memory_screen.h"
#include "model/candidates.h"

namespace xpassign {
namespace {

// Builds a model with one data set from a sequence and crosspeak labels, and checks the candidate
// lists before and after prepare_data_set. The lists come first: build_candidate_lists enters a
// crosspeak for each residue whose code its label contains. Then prepare_data_set reads residue
// numbers out of the labels, prints a record for each one it accepts, and marks that residue with
// a count of -1 and the crosspeak as its first entry.
Model model_with_labels(const std::string& sequence, const std::vector<std::string>& labels) {
  Model m;
  m.sequence = sequence;
  m.nres = static_cast<std::int32_t>(sequence.size());
  m.nspec = 1;
  SpectrumRecord sp;
  sp.npeak = static_cast<std::int32_t>(labels.size());
  for (const std::string& label : labels) {
    // Labels are cut or filled with blanks so that each has exactly label_width characters.
    std::string padded = label.substr(0, label_width);
    padded.resize(label_width, ' ');
    sp.peak_label.push_back(padded);
    sp.use_limit.push_back(1);
  }
  m.spectrum.push_back(sp);
  build_candidate_lists(m, 1);
  return m;
}

// There can be more records than marks: with "G4" on two crosspeaks both are printed, but residue
// 4 keeps only the second.
struct PreAssignedCase {
  const char* name;
  std::vector<std::string> labels;
  std::string records;                                       // after the heading record
  std::vector<std::pair<std::int32_t, std::int32_t>> marks;  // residue, crosspeak
};

class PreAssigned : public ::testing::TestWithParam<PreAssignedCase> {};

TEST_P(PreAssigned, RecordsAndMarks) {
  const PreAssignedCase& c = GetParam();
  // Fifteen residues: G at 1, 12 and 13, A at 5, S elsewhere.
  Model m = model_with_labels("GSSSASSSSSSGGSS", c.labels);
  testing::MemoryScreen screen;
  prepare_data_set(screen.channel, m, 1);
  EXPECT_EQ(screen.text(), " assigned residues in spectrum-  1\r\n" + c.records);
  const SpectrumRecord& sp = m.spectrum[0];
  std::int32_t marked = 0;
  // Counting the marks over the whole sequence catches a mark on a residue the case does not list,
  // which the loop over expected marks would miss.
  for (std::int32_t r = 1; r <= m.nres; ++r)
    marked += sp.ncand[static_cast<std::size_t>(r - 1)] == -1;
  EXPECT_EQ(marked, static_cast<std::int32_t>(c.marks.size()));
  for (auto [r, k] : c.marks) {
    EXPECT_EQ(sp.ncand[static_cast<std::size_t>(r - 1)], -1) << "residue " << r;
    EXPECT_EQ(cand(sp, r, 1), k) << "residue " << r;
  }
}

// At most four digits of a run count: "00012" is read as 0001 and names residue 1, while "123456"
// gives 1234, above the 15 residues, and prints nothing. The letters beside a number need not
// match the sequence: "A5B7" marks residue 7, which is an S.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreAssigned,
    ::testing::Values(
        PreAssignedCase{"no_digits", {"G", "AS"}, "", {}},
        PreAssignedCase{"letter_then_number", {"S", "G12"}, "   12  2\r\n", {{12, 2}}},
        PreAssignedCase{"number_then_letter", {"12G"}, "   12  1\r\n", {{12, 1}}},
        PreAssignedCase{"two_numbers", {"A5B7"}, "   5  1\r\n   7  1\r\n", {{5, 1}, {7, 1}}},
        PreAssignedCase{"first_four_digits",
                        {"123456", "00012", "007"},
                        "   1  2\r\n   7  3\r\n",
                        {{1, 2}, {7, 3}}},
        PreAssignedCase{"zero_names_no_residue", {"G0", "0000", "00001S"}, "", {}},
        PreAssignedCase{"above_nres_dropped_others_taken", {"G99A3"}, "   3  1\r\n", {{3, 1}}},
        PreAssignedCase{
            "full_width_label_ends_in_digits", {"GSGSGSGSGSGSGSGSGS13"}, "   13  1\r\n", {{13, 1}}},
        PreAssignedCase{"later_crosspeak_wins", {"G4", "G4"}, "   4  1\r\n   4  2\r\n", {{4, 2}}},
        PreAssignedCase{"same_number_twice", {"3S3"}, "   3  1\r\n   3  1\r\n", {{3, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// G stands at residues 1, 12 and 13. The label fixes crosspeak 1 to residue 12, yet the lists of 1
// and 13 must still hold it.
TEST(PreAssigned, CrosspeakStaysCandidateOfOtherResiduesWithItsCode) {
  Model m = model_with_labels("GSSSASSSSSSGGSS", {"G12"});
  testing::MemoryScreen screen;
  prepare_data_set(screen.channel, m, 1);
  const SpectrumRecord& sp = m.spectrum[0];
  EXPECT_EQ(sp.ncand[0], 1);
  EXPECT_EQ(cand(sp, 1, 1), 1);
  EXPECT_EQ(sp.ncand[12], 1);
  EXPECT_EQ(cand(sp, 13, 1), 1);
}

TEST(CandidateLists, EveryMatchKeptInCrosspeakOrderCaseSensitive) {
  // Residue codes G, a (lower case), A. Labels repeat codes: every match is listed.
  Model m = model_with_labels("GaA", {"GGA", "a", "AGA", "GGGGGGGGGGGGGGGGGGGG"});
  const SpectrumRecord& sp = m.spectrum[0];
  // Reads as many entries as the count says. This works because prepare_data_set has not run here,
  // so no count is -1.
  auto list = [&](std::int32_t r) {
    std::vector<std::int32_t> v;
    for (std::int32_t c = 1; c <= sp.ncand[static_cast<std::size_t>(r - 1)]; ++c)
      v.push_back(cand(sp, r, c));
    return v;
  };
  std::vector<std::int32_t> g = {1, 1, 3};
  // The label of twenty G's adds crosspeak 4 twenty times, giving 23 entries from four crosspeaks,
  // so the number of crosspeaks is no bound for a list's length.
  g.insert(g.end(), 20, 4);  // more matches than the data set has crosspeaks
  EXPECT_EQ(list(1), g);
  EXPECT_EQ(list(2), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(list(3), (std::vector<std::int32_t>{1, 3, 3}));
}

}  // namespace
}  // namespace xpassign
