// Result files and the run log of runs without steps, where the assignment is exactly the
// pre-assigned residues of the labels.
#include <gtest/gtest.h>

#include "e2e/program_run.h"

namespace xpassign::testing {
namespace {

std::string answers(const std::string& files, int nspec, const std::string& steps, int nrun,
                    const std::string& base) {
  return "seq.txt\n" + std::to_string(nspec) + "\n" + files + "conn.txt\n5\n1 2\n1 2\n1 2\n1 2\n" +
         steps + "\n" + std::to_string(nrun) + "\n" + base + "\nmisc.txt\n";
}

TEST(ResultFile, ConflictMarksAndSpareCrosspeaks) {
  auto folder = scratch_folder("result_conflicts");
  // Row 1: H of both sets, same residue. Row 2: value 2 of set 1 at r against set 2 at r + 1.
  // Residue 1: 3.0 against 4.25 with tolerances 0.75 and 1 lies exactly on the boundary (agrees);
  // 50 against 60 at residue 2 disagrees. Values above 1000 and partners beyond the chain are not
  // tested; exactly 1000 is.
  ProgramRun run = run_program_in(
      folder, answers("p1.txt\np2.txt\n", 2, "0 10", 1, "ab"),
      {{"seq.txt", "GAS\n"},
       {"p1.txt",
        "5 2\n3.0 50.0 0.75 0.5 1 G1\n8.5 52.0 0.1 0.5 1 A2\n9.0 1001.0 0.1 0.5 1 S3\n"
        "7.0 40.0 0.1 0.5 0 G\n7.5 41.0 0.1 0.5 2 G\n"},
       {"p2.txt",
        "3 2\n4.25 77.0 1.0 0.5 1 G1\n8.5 60.0 0.1 0.5 2 A2\n1500.0 1000.0 0.1 0.5 1 S3\n"},
       {"conn.txt", "2\n1 2 1 1 0\n1 2 2 2 1\n"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(folder / "ab   001.txt"),
            crlf({
                " G   1  -1     3.0    50.0   1     4.3    77.0",
                " A   2  -2     8.5    52.0  -2     8.5    60.0",
                " S   3   3     9.0  1001.0  -3  1500.0  1000.0",
                " Z 999   5     7.5    41.0   0     0.0     0.0",
                " Z 999   0     0.0     0.0   2     8.5    60.0",
            }));
  const std::string misc = read_file(folder / "misc.txt");
  EXPECT_NE(misc.find(crlf({" output file:ab   001.txt", " final good,bad,edge,used:  2  2  0  6",
                            " final score:  6.00000"})),
            std::string::npos)
      << misc;
}

TEST(ResultFile, EveryBlockKeepsTheValueFieldsOfTheFirstDataSet) {
  auto folder = scratch_folder("result_layout");
  // Three data sets of 2, 1 and 3 value columns: every block shows two value fields; the set of
  // one column fills the second with 0.0, the set of three shows its first two values.
  ProgramRun run =
      run_program_in(folder, answers("p1.txt\np2.txt\np3.txt\n", 3, "0 10", 1, "  abc"),
                     {{"seq.txt", "GA\n"},
                      {"p1.txt", "1 2\n1.25 -8.25 0.1 0.1 1 G1\n"},
                      {"p2.txt", "1 1\n2.5 0.1 3 A2\n"},
                      {"p3.txt", "1 3\n-0.04 1000000 7.0 0.1 0.1 0.1 1 G\n"},
                      {"conn.txt", "0\n"}});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string result = read_file(folder / "abc001.txt");
  EXPECT_EQ(result, crlf({
                        " G   1   1     1.3    -8.3   0     0.0     0.0   0     0.0     0.0",
                        " A   2   0     0.0     0.0   1     2.5     0.0   0     0.0     0.0",
                        " Z 999   0     0.0     0.0   1     2.5     0.0   0     0.0     0.0",
                        " Z 999   0     0.0     0.0   0     0.0     0.0   1     0.0********",
                    }));
  EXPECT_EQ(result.find("\r\n"), 66u);
  const std::string misc = read_file(folder / "misc.txt");
  EXPECT_EQ(misc.substr(0, misc.find("\r\n")).size(), 52u + 60u);
  EXPECT_NE(misc.find(" output file:  abc001.txt\r\n"), std::string::npos);
}

TEST(ResultFile, RunNumbersAboveNineHundredNinetyNineTakeMoreDigits) {
  auto folder = scratch_folder("result_many_runs");
  ProgramRun run = run_program_in(folder, answers("p1.txt\n", 1, "0 1", 1000, "abcde"),
                                  {{"seq.txt", "G\n"}, {"p1.txt", "0 1\n"}, {"conn.txt", "0\n"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(folder / "abcde007.txt"), crlf({" G   1   0     0.0"}));
  EXPECT_TRUE(std::filesystem::exists(folder / "abcde999.txt"));
  EXPECT_EQ(read_file(folder / "abcde1000.txt"), crlf({" G   1   0     0.0"}));
  EXPECT_NE(read_file(folder / "misc.txt").find(" output file:abcde1000.txt\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace xpassign::testing

namespace xpassign::testing {
namespace {

TEST(ResultFile, LayoutOfBillionsOfValueFieldsStopsInsteadOfWritingGigabyteLines) {
  auto folder = scratch_folder("result_huge_layout");
  ProgramRun run =
      run_program_in(folder, answers("p1.txt\n", 1, "1 10", 1, "ab"),
                     {{"seq.txt", "G\n"}, {"p1.txt", "0 2000000000\n"}, {"conn.txt", "0\n"}});
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.err.find("ab   001.txt"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(folder / "ab   001.txt"), "");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 15 + 2);  // the run's lines stay
}

}  // namespace
}  // namespace xpassign::testing
