// The files of a long program run: stopped by a signal during its runs, it ends by that signal
// after one line and leaves the result files of the finished runs whole, the run log in whole lines
// with every finished run's summary, and the stopped run's result file empty (or not yet made); a
// second program run with the same names in the same folder stops before it changes any of them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "e2e/program_run.h"

namespace xpassign::testing {
namespace {

const std::map<std::string, std::string> inputs = {
    {"seq.txt", "GAS\n"},
    {"p1.txt", "2 1\n8.0 0.1 1 G\n7.5 0.1 1 AS\n"},
    {"p2.txt", "2 1\n8.0 0.1 1 GAS\n7.4 0.1 1 GS\n"},
    {"conn.txt", "1\n1 2 1 1 0\n"},
};

std::string answers(int nrun) {
  return "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n7\n1 2\n1 2\n1 2\n1 2\n50 10000\n" +
         std::to_string(nrun) + "\nrslt_\nmisc.txt\n";
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits until the run log in `folder` holds `n` run summaries (a minute at most).
void wait_for_runs(const std::filesystem::path& folder, std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count_of(read_file(folder / "misc.txt"), "final score") < n &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool whole_lines(const std::string& text) {
  if (!text.empty() && (text.size() < 2 || text.substr(text.size() - 2) != "\r\n")) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

class StoppedRun : public ::testing::TestWithParam<int> {};

TEST_P(StoppedRun, LeavesFinishedFilesWholeAndTheLogInWholeLines) {
  const int signal = GetParam();
  const std::string name = std::string("SIG") + sigabbrev_np(signal);
  // The first two runs of an unstopped program run with the same seed.
  const auto reference = scratch_folder("stopped_reference_" + std::to_string(signal));
  ASSERT_EQ(run_program_in(reference, answers(2), inputs).status, 0);

  const auto folder = scratch_folder("stopped_" + std::to_string(signal));
  for (const auto& [file, content] : inputs) write_file(folder / file, content);
  const pid_t pid = start_program_in(folder, answers(1000));
  wait_for_runs(folder, 2);
  kill(pid, signal);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);

  ASSERT_TRUE(WIFSIGNALED(raw)) << name << " status " << raw;
  EXPECT_EQ(WTERMSIG(raw), signal);
  const std::string side = folder.string() + ".";
  EXPECT_EQ(read_file(side + "stderr"), "xpassign: stopped by " + name + "\n");
  EXPECT_TRUE(whole_lines(read_file(side + "stdout")));

  const std::string log = read_file(folder / "misc.txt");
  const std::size_t finished = count_of(log, "final score");
  EXPECT_GE(finished, 2u);
  EXPECT_TRUE(whole_lines(log)) << log;
  EXPECT_EQ(count_of(log, "\n"), 3 + 3 * finished) << log;
  EXPECT_EQ(log.substr(0, read_file(reference / "misc.txt").size()),
            read_file(reference / "misc.txt"));
  EXPECT_EQ(read_file(folder / "rslt_001.txt"), read_file(reference / "rslt_001.txt"));
  EXPECT_EQ(read_file(folder / "rslt_002.txt"), read_file(reference / "rslt_002.txt"));

  // The inputs, the log, the finished runs' files, and at most the stopped run's, empty.
  std::size_t results = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (inputs.count(file) != 0 || file == "misc.txt") continue;
    ++results;
    const std::string content = read_file(entry.path());
    const std::size_t number = std::stoul(file.substr(5, 3));
    ASSERT_EQ(file, "rslt_" + file.substr(5, 3) + ".txt");
    if (number <= finished) {
      EXPECT_TRUE(!content.empty() && whole_lines(content)) << file;
    } else {
      EXPECT_EQ(number, finished + 1);
      EXPECT_EQ(content, "") << file;
    }
  }
  EXPECT_GE(results, finished);
  EXPECT_LE(results, finished + 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRun, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(ConcurrentRuns, SecondRunWithTheSameNamesStopsBeforeWriting) {
  const auto folder = scratch_folder("concurrent");
  for (const auto& [file, content] : inputs) write_file(folder / file, content);
  const pid_t first = start_program_in(folder, answers(1000));
  wait_for_runs(folder, 1);

  const ProgramRun second = run_program_in(folder, answers(1000));
  EXPECT_EQ(second.status, 255);
  EXPECT_EQ(
      second.err,
      "xpassign: error opening file 'misc.txt': it is being written by another program run\n");
  kill(first, SIGTERM);
  int raw = 0;
  ASSERT_EQ(waitpid(first, &raw, 0), first);
  ASSERT_TRUE(WIFSIGNALED(raw));

  // The first run's files are its own alone: the log holds one echo, then whole summaries.
  const std::string log = read_file(folder / "misc.txt");
  EXPECT_EQ(count_of(log, "files:"), 1u);
  EXPECT_TRUE(whole_lines(log));
  EXPECT_EQ(count_of(log, "\n"), 3 + 3 * count_of(log, "final score"));
  EXPECT_TRUE(whole_lines(read_file(folder / "rslt_001.txt")));
}

}  // namespace
}  // namespace xpassign::testing
