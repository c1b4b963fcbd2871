// The whole dialogue through the real executable: prompts, readers' reports, files, failures.
#include <gtest/gtest.h>

#include "e2e/program_run.h"

namespace xpassign::testing {
namespace {

// Each crosspeak file opens with its number of peaks and of value columns. A row then gives the
// values, their tolerances, a use limit and a label. The 2 ending GAS2 in p2.txt pre-assigns that
// peak to residue 2, the A of GAS; the labels in p1.txt have no number, so its peaks start
// unassigned.
const std::map<std::string, std::string> small_case = {
    {"seq.txt", "GAS\n"},
    {"p1.txt", "2 1\n8.0 0.1 1 G\n7.5 0.1 1 AS\n"},
    {"p2.txt", "1 1\n8.0 0.1 1 GAS2\n"},
    {"conn.txt", "1\n1 2 1 1 0\n"},
};

// Spectrum 1 has nothing pre-assigned, so its heading is followed at once by that of spectrum 2.
// The answers do not appear between the prompts, because they come from a file and no terminal
// echoes them.
const std::string prompts_to_connection = crlf({
    " enter protein sequence file (1-letter codes, OK with spaces and returns):",
    "   3 GAS",
    " enter number of spectral data sets (>1):",
    " enter  2 crosspeak files; filename  1",
    " enter  2 crosspeak files; filename  2",
    " assigned residues in spectrum-  1",
    " assigned residues in spectrum-  2",
    "   2  1",
    " enter the connection table file",
});

// Kept apart from the prompts above because a bad connection table stops the program between the
// two: those failure cases expect the first block alone.
const std::string parameter_prompts = crlf({
    " enter random number seed (<2147483646;0=clock)",
    " enter initial, final values of w1 to weight good_score",
    " enter initial, final values of w2 to weight bad_score",
    " enter initial, final values of w3 to weight edge_score",
    " enter initial, final values of w4 to weight used_score",
    " enter number of steps(divides w1, w2, w3), attempts per step",
    " enter number of independent runs",
    " enter base output filename (five characters)",
    " enter filename for miscellaneous information",
});

// Zero steps leave the pre-assignment as it was, so the expected files can be written out by hand
// whatever the seed.
TEST(Dialogue, WholeRunWithoutStepsGivesExactScreenAndFiles) {
  auto folder = scratch_folder("dialogue_whole");
  ProgramRun run = run_program_in(
      folder,
      "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n7\n1 2\n1 2\n1 2\n1 2\n0 10\n1\nout\nmisc.txt\n",
      small_case);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, prompts_to_connection + parameter_prompts + crlf({" run number   1"}));
  // The base name is padded to five characters, so "out" and run 1 give "out  001.txt". Residue 2
  // shows 8.0 in the second block, from GAS2. The Z 999 rows list peaks with uses left: both of
  // set 1, while the single use of set 2's peak is spent.
  EXPECT_EQ(read_file(folder / "out  001.txt"), crlf({
                                                    " G   1   0     0.0   0     0.0",
                                                    " A   2   0     0.0   1     8.0",
                                                    " S   3   0     0.0   0     0.0",
                                                    " Z 999   1     8.0   0     0.0",
                                                    " Z 999   2     7.5   0     0.0",
                                                }));
  // Input names fill 20 characters each in the log's first line and the base name fills five, so
  // the blanks inside these literals are part of what is tested.
  EXPECT_EQ(read_file(folder / "misc.txt"),
            crlf({
                " files:seq.txt             p1.txt              p2.txt              conn.txt    "
                "        out  ",
                " w1i,w1f,w2i,w2f,w3i,w3f,w4i,w4f:  1.00000  2.00000  1.00000  2.00000  1.00000  "
                "2.00000  1.00000  2.00000",
                " nstep,nattempt:  0  10",
                " output file:out  001.txt",
                " final good,bad,edge,used:  0  0  1  1",
                " final score:  0.000000",
            }));
}

// The seed is 7 with a spare 8 after a blank line, w1 is split over two lines, w2 uses a comma and
// w3 carries a spare 3. The screen must still be the one that plain answers give.
TEST(Dialogue, AnswersWithExtraValuesBlankLinesAndSplitPairs) {
  auto folder = scratch_folder("dialogue_answer_forms");
  // Extra words after a number are ignored, blank lines are passed over, a pair may span lines,
  // the sequence file name is the first word, names keep their first 20 characters.
  ProgramRun run = run_program_in(folder,
                                  "\n  seq.txt other words\n2 data sets\np1.txt\np2.txt\n"
                                  "conn.txt\n\n7 8\n1\n2\n1,2\n1 2 3\n1 2\n0 10\n0\nout\n"
                                  "misc.txt\n",
                                  small_case);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, prompts_to_connection + parameter_prompts);
  // With 0 runs the log ends after the settings; the lines on output file, counts and score belong
  // to a run.
  EXPECT_EQ(read_file(folder / "misc.txt"),
            crlf({
                " files:seq.txt             p1.txt              p2.txt              conn.txt    "
                "        out  ",
                " w1i,w1f,w2i,w2f,w3i,w3f,w4i,w4f:  1.00000  2.00000  1.00000  2.00000  1.00000  "
                "2.00000  1.00000  2.00000",
                " nstep,nattempt:  0  10",
            }));
  EXPECT_FALSE(std::filesystem::exists(folder / "out  001.txt"));
}

// One way to make the dialogue fail, as a change to the small case.
struct FailureCase {
  // Also ends the scratch folder's name and the test's name, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  std::string answers;
  std::map<std::string, std::string> replaced;  // files that differ from the small case
  const char* message;                          // part of the one error line
  std::string screen;                           // standard output written before the failure
};

class DialogueFailure : public ::testing::TestWithParam<FailureCase> {};

// Runs the small case with the replaced files laid over it. The screen is compared whole, so
// output lost at the failure or a prompt printed after it fails the test.
TEST_P(DialogueFailure, StopsWithOneLineAndStatus255KeepingOutput) {
  const FailureCase& c = GetParam();
  auto folder = scratch_folder(std::string("failure_") + c.name);
  auto files = small_case;
  for (const auto& [name, content] : c.replaced) files[name] = content;
  ProgramRun run = run_program_in(folder, c.answers, files);
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  // Counting line feeds proves there is a single error line; the search above only proves that the
  // text occurs.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.out, c.screen);
}

// Cases that fail on the connection table can use the full list, since the answers after it are
// never read.
const std::string full_answers =
    "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n7\n1 2\n1 2\n1 2\n1 2\n0 10\n1\nout\nmisc.txt\n";
const std::string first_prompt =
    crlf({" enter protein sequence file (1-letter codes, OK with spaces and returns):"});

// Several cases sit just past a limit: 250 + 251 codes make 501 against 500, and 2147483648 is one
// more than a signed 32-bit integer holds. Column 2 is refused because p2.txt has one value
// column, and set 3 because there are two sets. Connection rows are counted without the header
// line, so the second row is row 2. A blank line is an error as a crosspeak file name, though it
// is passed over before the sequence file name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogueFailure,
    ::testing::Values(
        FailureCase{"no_answers", "", {}, "Attempt to read past end of file", first_prompt},
        FailureCase{"missing_sequence", "nothere.txt\n", {}, "nothere.txt", first_prompt},
        FailureCase{"blank_crosspeak_name",
                    "seq.txt\n2\n   \n",
                    {},
                    "Bad file specification",
                    first_prompt + crlf({"   3 GAS", " enter number of spectral data sets (>1):",
                                         " enter  2 crosspeak files; filename  1"})},
        FailureCase{"real_for_integer",
                    "seq.txt\n2.0\n",
                    {},
                    "Illegal character in numeric input",
                    first_prompt + crlf({"   3 GAS", " enter number of spectral data sets (>1):"})},
        FailureCase{"truncated_crosspeak_file",
                    "seq.txt\n1\np1.txt\n",
                    {{"p1.txt", "2 1\n8.0 0.1 1 G\n"}},
                    "Attempt to read past end of file",
                    first_prompt + crlf({"   3 GAS", " enter number of spectral data sets (>1):",
                                         " enter  1 crosspeak files; filename  1"})},
        FailureCase{"too_many_codes",
                    "seq.txt\n",
                    {{"seq.txt", std::string(250, 'A') + "\n" + std::string(251, 'G') + "\n"}},
                    "more than 500 residue codes",
                    first_prompt},
        FailureCase{"connection_set_outside",
                    full_answers,
                    {{"conn.txt", "2\n1 2 1 1 0\n1 3 1 1 0\n"}},
                    "connection row 2: set_b 3",
                    prompts_to_connection},
        FailureCase{"connection_column_outside",
                    full_answers,
                    {{"conn.txt", "1\n1 2 1 2 0\n"}},
                    "connection row 1: col_b 2",
                    prompts_to_connection},
        FailureCase{"connection_offset_outside",
                    full_answers,
                    {{"conn.txt", "1\n1 2 1 1 2\n"}},
                    "connection row 1: offset 2",
                    prompts_to_connection},
        FailureCase{
            "integer_out_of_range",
            "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n2147483648\n",
            {},
            "Integer out of range in numeric input",
            prompts_to_connection + crlf({" enter random number seed (<2147483646;0=clock)"})}),
    [](const auto& info) { return std::string(info.param.name); });

// The sequence file is good, so the run gets as far as opening none.txt. A reader that opened it
// in a creating mode would leave an empty file behind.
TEST(Dialogue, MissingInputFileIsNotCreated) {
  auto folder = scratch_folder("dialogue_missing_not_created");
  ProgramRun run = run_program_in(folder, "seq.txt\n1\nnone.txt\n", small_case);
  EXPECT_EQ(run.status, 255);
  EXPECT_FALSE(std::filesystem::exists(folder / "none.txt"));
}

}  // namespace
}  // namespace xpassign::testing
