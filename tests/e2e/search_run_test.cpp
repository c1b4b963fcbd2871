// Whole runs of the shipped example with few steps: reproducible for a seed, runs continue the
// random stream, and the run log agrees with the screen.
#include <gtest/gtest.h>

#include "e2e/program_run.h"

namespace xpassign::testing {
namespace {

std::map<std::string, std::string> example_files() {
  std::map<std::string, std::string> files;
  for (const char* name : {"seq.txt", "peaks1.txt", "peaks2.txt", "conn.txt"}) {
    files[name] =
        read_file(std::filesystem::path(XPASSIGN_SOURCE_DIR) / "examples/ubiquitin" / name);
  }
  return files;
}

std::string answers(int seed, int nrun) {
  return "seq.txt\n2\npeaks1.txt\npeaks2.txt\nconn.txt\n" + std::to_string(seed) +
         "\n0.1 5.0\n0.1 5.0\n0.1 3.0\n0.1 3.0\n20 400\n" + std::to_string(nrun) +
         "\nrslt_\nmisc.txt\n";
}

// The screen lines from the header of run `irun` up to the next header or the end.
std::string run_lines(const std::string& screen, int irun) {
  const std::string header = " run number   " + std::to_string(irun) + "\r\n";
  std::size_t start = screen.find(header);
  if (start == std::string::npos) return "";
  std::size_t end = screen.find(" run number", start + header.size());
  return screen.substr(start + header.size(),
                       end == std::string::npos ? std::string::npos : end - start - header.size());
}

TEST(SearchRun, SameSeedSameBytesAndLaterRunsContinueTheStream) {
  auto first = scratch_folder("search_first");
  auto second = scratch_folder("search_second");
  auto single = scratch_folder("search_single");
  ProgramRun a = run_program_in(first, answers(4711, 2), example_files());
  ProgramRun b = run_program_in(second, answers(4711, 2), example_files());
  ProgramRun c = run_program_in(single, answers(4711, 1), example_files());
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  for (const char* name : {"rslt_001.txt", "rslt_002.txt", "misc.txt"}) {
    EXPECT_EQ(read_file(first / name), read_file(second / name)) << name;
  }
  // Run 1 does not depend on how many runs follow; run 2 goes on where run 1 left the stream.
  EXPECT_EQ(run_lines(a.out, 1), run_lines(c.out, 1));
  EXPECT_EQ(read_file(first / "rslt_001.txt"), read_file(single / "rslt_001.txt"));
  EXPECT_NE(run_lines(a.out, 1), run_lines(a.out, 2));
  EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 17 + 2 * 21);
}

TEST(SearchRun, RunLogHoldsTheLastProgressCounts) {
  auto folder = scratch_folder("search_log");
  ProgramRun run = run_program_in(folder, answers(99, 1), example_files());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string screen = run_lines(run.out, 1);
  const std::string last = screen.substr(screen.rfind("good,bad,edge,used=") + 19);
  const std::string counts = last.substr(0, last.find("  faccept"));
  const std::string misc = read_file(folder / "misc.txt");
  EXPECT_NE(misc.find(" final good,bad,edge,used:" + counts + "\r\n"), std::string::npos) << misc;
  EXPECT_NE(misc.find(" output file:rslt_001.txt\r\n"), std::string::npos);
}

}  // namespace
}  // namespace xpassign::testing
