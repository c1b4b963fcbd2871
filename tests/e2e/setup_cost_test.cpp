// Connection tables of 100,000 rows: the set-up before the first attempt must cost about what
// the rows hold, not crosspeaks times crosspeaks times rows (which took minutes here).
#include <gtest/gtest.h>

#include <string>

#include "e2e/program_run.h"

namespace xpassign::testing {
namespace {

// A crosspeak file of npeak crosspeaks with nshift values each, all of residue type A.
std::string crosspeaks(int npeak, int nshift, int salt) {
  std::string text = std::to_string(npeak) + " " + std::to_string(nshift) + "\n";
  for (int p = 0; p < npeak; ++p) {
    for (int j = 0; j < nshift; ++j) text += std::to_string((p * 7 + j * 3 + salt) % 50) + ".5 ";
    for (int j = 0; j < nshift; ++j) text += "0.6 ";
    text += "1 A\n";
  }
  return text;
}

std::string set_file(int s) {
  std::string name = "p";
  name += std::to_string(s);
  return name + ".txt";
}

std::string answers(int nspec) {
  std::string text = "seq.txt\n";
  text += std::to_string(nspec);
  text += "\n";
  for (int s = 1; s <= nspec; ++s) text += set_file(s) + "\n";
  text += "conn.txt\n7\n0.1 5\n0.1 5\n0.1 3\n0.1 3\n3 40\n1\nrslt_\nmisc.txt\n";
  return text;
}

struct SetupCase {
  const char* name;
  int nspec;
  int npeak;
  int nshift;
  bool repeated;  // the same row 100,000 times, or 100,000 distinct rows
};

class SetupCost : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupCost, HundredThousandRowsTakeSeconds) {
  const SetupCase& c = GetParam();
  std::map<std::string, std::string> files{{"seq.txt", "AAAAAAAAAA\n"}};
  for (int s = 1; s <= c.nspec; ++s) {
    files[set_file(s)] = crosspeaks(c.npeak, c.nshift, s);
  }
  std::string rows;
  for (int i = 0; i < 100000; ++i) {
    if (c.repeated) {
      rows += "1 2 1 1 0\n";
      continue;
    }
    // Every (set_a, set_b, col_a, col_b, offset) once, in turn.
    const int col_pairs = c.nshift * c.nshift;
    const int k = i / col_pairs;
    rows += std::to_string(k % c.nspec + 1) + " " + std::to_string(k / c.nspec % c.nspec + 1) +
            " " + std::to_string(i % c.nshift + 1) + " " +
            std::to_string(i / c.nshift % c.nshift + 1) + " " +
            std::to_string(k / (c.nspec * c.nspec) % 3 - 1) + "\n";
  }
  files["conn.txt"] = "100000\n" + rows;
  const std::filesystem::path folder = scratch_folder(std::string("setup_cost_") + c.name);
  // Killed after a generous half minute (it takes a fraction of a second): a set-up that grows
  // with the square of the crosspeaks times the rows takes minutes.
  const ProgramRun run =
      run_program_in(folder, answers(c.nspec), files, "/usr/bin/timeout", "30 '" XPASSIGN_EXE "'");
  ASSERT_EQ(run.status, 0) << run.err;

  if (c.repeated) {
    // Repeated rows count once: the run is that of the table holding the row once.
    const std::filesystem::path once = scratch_folder(std::string("setup_cost_once_") + c.name);
    files["conn.txt"] = "1\n1 2 1 1 0\n";
    ASSERT_EQ(run_program_in(once, answers(c.nspec), files).status, 0);
    EXPECT_EQ(read_file(folder / "rslt_001.txt"), read_file(once / "rslt_001.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupCost,
                         ::testing::Values(SetupCase{"repeated_rows", 2, 1000, 1, true},
                                           SetupCase{"distinct_rows", 4, 1000, 50, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xpassign::testing
