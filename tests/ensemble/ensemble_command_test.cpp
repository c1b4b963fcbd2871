// The ensemble command through its executable, on the tiny case.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ensemble/child_process.h"
#include "tiny_case.h"

namespace xpassign {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// The default of -1 matches no exit code, and ensemble_in also gives -1 when the shell did not
// exit normally, so such an end cannot pass for a real status.
struct CommandRun {
  int status = -1;
  std::string out, err;
};

// Runs the command through the shell and blocks until it ends. The cd comes first, so relative
// arguments, output folders and the two capture files all belong to `folder`.
CommandRun ensemble_in(const fs::path& folder, const std::vector<std::string>& args) {
  std::string command =
      "cd " + shell_quote(folder.string()) + " && " + shell_quote(XPASSIGN_ENSEMBLE_EXE);
  for (const std::string& a : args) {
    command += ' ';
    command += shell_quote(a);
  }
  command += " > .out 2> .err";
  const int raw = std::system(command.c_str());
  // std::system gives a wait status, from which the exit code must be extracted. Both capture
  // files have to be read here, before they are removed below; the removal keeps them out of later
  // looks at the folder.
  CommandRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(folder / ".out"),
                 read_file(folder / ".err")};
  fs::remove(folder / ".out");
  fs::remove(folder / ".err");
  return run;
}

// A folder of its own for one test, holding the tiny inputs and an answers.txt that names them
// relatively. Tests must pass different names so that they do not share files.
fs::path tiny_folder(const std::string& name) {
  const fs::path dir = testing::scratch_folder(name);
  testing::write_tiny_inputs(dir);
  testing::write_file(dir / "answers.txt",
                      testing::tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt"));
  return dir;
}

const char* const consensus_files[] = {"consensus.txt", "consensus.csv", "consensus.svg"};

// The job count may change only the order of work, not its bytes. The second call also writes its
// options as --name=value, so both spellings are exercised.
TEST(EnsembleCommand, SameRunsAndConsensusWhateverTheJobs) {
  const fs::path dir = tiny_folder("ensemble_jobs");
  const CommandRun one =
      ensemble_in(dir, {"--runs", "4", "--jobs", "1", "--out", "one", "answers.txt"});
  const CommandRun four = ensemble_in(dir, {"--runs=4", "--jobs=4", "--out=four", "answers.txt"});
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(four.status, 0) << four.err;
  // Each run writes two result files, so 4 runs give 8.
  EXPECT_NE(one.out.find("4 of 4 runs ended well; consensus of 8 result files"), std::string::npos)
      << one.out;
  for (const char* name : consensus_files) {
    // Without this check two empty files would compare equal and the next line would prove
    // nothing.
    EXPECT_FALSE(read_file(dir / "one" / name).empty()) << name;
    EXPECT_EQ(read_file(dir / "one" / name), read_file(dir / "four" / name)) << name;
  }
  // Each run's answers differ from the user's in the seed line alone, with a seed of its own.
  std::set<std::string> seeds;
  const std::string answers = read_file(dir / "answers.txt");
  for (int i = 1; i <= 4; ++i) {
    const fs::path run = dir / "four" / ("run-00" + std::to_string(i));
    const std::string mine = read_file(run / "answers.txt");
    // `at` is the offset of the seed's first digit, one past the newline that find matches. It
    // holds in both texts because everything before the seed is equal, but the end is searched in
    // `mine`, as the new seed may have another length. With "conn.txt\n42\n" against
    // "conn.txt\n12345\n", at is 9 and end is 14; putting 42 back in place of that span must
    // restore the user's text.
    const std::size_t at = answers.find("\n42\n") + 1;
    const std::size_t end = mine.find('\n', at);
    EXPECT_EQ(mine.substr(0, at) + "42" + mine.substr(end), answers);
    seeds.insert(mine.substr(at, end - at));
    EXPECT_EQ(read_file(run / "rslt_002.txt"),
              read_file(dir / "one" / run.filename() / "rslt_002.txt"));
  }
  EXPECT_EQ(seeds.size(), 4u);
  EXPECT_EQ(seeds.count("0"), 0u);

  // From another folder the answers' names are read from the answers' folder: the same runs.
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directory(elsewhere);
  const CommandRun away =
      ensemble_in(elsewhere, {"--runs", "4", "--jobs", "2", "--out", "away", "../answers.txt"});
  ASSERT_EQ(away.status, 0) << away.err;
  for (const char* name : consensus_files)
    EXPECT_EQ(read_file(elsewhere / "away" / name), read_file(dir / "one" / name)) << name;
}

// Runs the same ensemble twice, once directly and once through the printed shell commands. Both
// calls take seed 7, since equal consensus files need equal runs.
TEST(EnsembleCommand, PrintedJobsAndConsensusScriptMakeTheSameConsensus) {
  const fs::path dir = tiny_folder("ensemble_print_jobs");
  const CommandRun direct =
      ensemble_in(dir, {"--runs", "3", "--seed", "7", "--out", "direct", "answers.txt"});
  const CommandRun printed = ensemble_in(
      dir, {"--runs", "3", "--seed", "7", "--out", "printed", "--print-jobs", "answers.txt"});
  ASSERT_EQ(direct.status, 0) << direct.err;
  ASSERT_EQ(printed.status, 0) << printed.err;
  // Standard output is saved unchanged as a shell script, so with --print-jobs it may hold nothing
  // that sh cannot execute.
  testing::write_file(dir / "jobs.txt", printed.out);
  // The && keeps the order: the consensus needs the runs' result files, so its script starts only
  // after jobs.txt has ended with status 0.
  const std::string script =
      "cd " + shell_quote(dir.string()) + " && sh jobs.txt && sh printed/consensus.sh";
  ASSERT_EQ(std::system(script.c_str()), 0);
  for (const char* name : consensus_files)
    EXPECT_EQ(read_file(dir / "printed" / name), read_file(dir / "direct" / name)) << name;
}

TEST(EnsembleCommand, FailedRunsAreReportedWithFolderAndErrorLine) {
  const fs::path dir = tiny_folder("ensemble_failures");
  testing::write_file(dir / "conn.txt", "1\n1 3 1 1 0\n");  // a data set that does not exist
  const CommandRun run = ensemble_in(dir, {"--runs", "2", "answers.txt"});
  // Failed runs give exit status 1, while usage and answer errors give 2; the 255 in the message
  // is the run's own status.
  EXPECT_EQ(run.status, 1);
  for (const char* folder : {"ensemble/run-001", "ensemble/run-002"}) {
    EXPECT_NE(
        run.err.find(std::string(folder) + " failed (exit status 255): xpassign: error "
                                           "reading file 'conn.txt' line 2: connection row 1"),
        std::string::npos)
        << run.err;
  }
  EXPECT_FALSE(fs::exists(dir / "ensemble/consensus.txt"));
}

// Runs that end well but whose result files no consensus can read (spare crosspeak 10000 of a
// data set is written ****): the consensus's line is said once.
TEST(EnsembleCommand, ConsensusFailureIsSaidOnce) {
  // Crosspeak 10000 needs five digits where the field has room for four, so the runs themselves
  // succeed and only the reading of their results fails.
  const fs::path dir = tiny_folder("ensemble_consensus_fails");
  std::string peaks = "10000 2\n";
  for (int k = 0; k < 10000; ++k) peaks += "8.1 120 0.05 0.5 1 GASKLV\n";
  testing::write_file(dir / "p1.txt", peaks);
  const CommandRun run = ensemble_in(dir, {"--runs", "2", "answers.txt"});
  EXPECT_EQ(run.status, 1);
  const std::string line = "too wide for its field (****)";
  const std::size_t first = run.err.find(line);
  EXPECT_NE(first, std::string::npos) << run.err;
  // Had the line not been found, first + 1 would wrap to 0 and this search would also find
  // nothing, so the check above is needed to show that it was said at all.
  EXPECT_EQ(run.err.find(line, first + 1), std::string::npos) << run.err;
}

// A run folder that cannot be made whole (a full disk; here a file-size limit) is not left half.
TEST(EnsembleCommand, RunFolderThatCannotBeMadeIsNotLeft) {
  const fs::path dir = tiny_folder("ensemble_no_room");
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves by _exit, which skips the exit handlers and buffered output copied from the
    // test process. Codes 99 and 98 tell a failed chdir or exec from the command's own status.
    if (chdir(dir.c_str()) != 0) _exit(99);
    freopen("/dev/null", "w", stderr);
    // An ignored signal would stay ignored across exec. With the default action an oversized write
    // kills the process, so the command has to deal with the signal itself to reach the exit
    // status 2 expected below.
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{64, 64};  // smaller than a crosspeak file
    // The limit of 64 bytes per file survives exec and passes on to child processes.
    setrlimit(RLIMIT_FSIZE, &limit);
    execl(XPASSIGN_ENSEMBLE_EXE, "xpassign-ensemble", "--runs", "2", "answers.txt", nullptr);
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
  EXPECT_FALSE(fs::exists(dir / "ensemble/run-001"));
}

// A summary that cannot be written (standard output on a full device) is a failure, not exit 0.
TEST(EnsembleCommand, FullStandardOutputIsAFailure) {
  const fs::path dir = tiny_folder("ensemble_full_screen");
  // Writes to /dev/full fail for want of space, but buffered output may show this only when
  // flushed. ensemble_in cannot serve here because it sends standard output to a file.
  const std::string command = "cd " + shell_quote(dir.string()) + " && " +
                              shell_quote(XPASSIGN_ENSEMBLE_EXE) +
                              " --runs 2 answers.txt > /dev/full 2> .err";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
  EXPECT_NE(read_file(dir / ".err").find("xpassign-ensemble: cannot write standard output"),
            std::string::npos)
      << read_file(dir / ".err");
}

TEST(EnsembleCommand, UsageAndAnswerErrorsExitTwo) {
  const fs::path dir = tiny_folder("ensemble_usage");
  testing::write_file(dir / "bad.txt", "seq.txt\n2\np1.txt\np2.txt\nconn.txt\nx\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"answers.txt"}, "give the number of runs with --runs N"},
      {{"--runs", "0", "answers.txt"}, "--runs wants a number of runs, 1 to 99999, not '0'"},
      {{"--runs", "2", "--rounds", "2", "--print-jobs", "answers.txt"}, "--print-jobs prints"},
      {{"--runs", "2", "--bogus", "answers.txt"}, "unknown option --bogus"},
      {{"--runs", "2", "bad.txt"}, "bad.txt, line 6: expected the random number seed"},
      {{"--runs", "2", "missing.txt"}, "cannot read the answers file missing.txt"},
  };
  for (const auto& c : cases) {
    const CommandRun run = ensemble_in(dir, c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find("xpassign-ensemble: " + c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(ensemble_in(dir, {"--help"}).status, 0);
  EXPECT_NE(ensemble_in(dir, {"--version"}).out.find("xpassign-ensemble "), std::string::npos);
  // No call above may create the default output folder, so arguments and answers must be checked
  // before anything is made.
  EXPECT_FALSE(fs::exists(dir / "ensemble"));
}

// Round 2 must run on the crosspeak file written for it in place of the user's p1.txt, and the
// consensus at the top of the output folder must be the last round's.
TEST(EnsembleCommand, RoundsGiveTheAgreedCrosspeaksInAdvance) {
  const fs::path dir = tiny_folder("ensemble_rounds");
  const CommandRun run = ensemble_in(dir, {"--runs", "3", "--rounds", "2", "answers.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("round 1: "), std::string::npos) << run.out;
  const std::string next = read_file(dir / "ensemble/round-2/peaks-1.txt");
  EXPECT_TRUE(next.starts_with("4 2\n")) << next;
  EXPECT_EQ(read_file(dir / "ensemble/round-2/run-001/p1.txt"), next);
  EXPECT_EQ(read_file(dir / "ensemble/consensus.txt"),
            read_file(dir / "ensemble/round-2/consensus.txt"));
}

// Looks through /proc for a process whose working folder lies in the ensemble's output folder.
// Entries that are no process, have ended or may not be read set `ec` and are skipped. The
// ensemble itself works in `dir`, one level up, so only its runs count.
bool any_process_in(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
    if (!ec && cwd.string().starts_with((dir / "ensemble").string())) return true;
  }
  return false;
}

// A long ensemble in `dir` (its runs never end by themselves); returns its process id once
// `run` has started its search.
pid_t start_long_ensemble(const fs::path& dir, const char* runs, const std::string& run) {
  // Replaces the answers from tiny_folder, so it must come before the fork.
  testing::write_file(dir / "answers.txt",
                      "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n42\n0.1 5\n0.1 5\n0.1 3\n0.1 3\n"
                      "100000 100000\n1\nrslt_\nmisc.txt\n");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(99);
    freopen("/dev/null", "w", stderr);
    execl(XPASSIGN_ENSEMBLE_EXE, "xpassign-ensemble", "--runs", runs, "--jobs", "2", "answers.txt",
          nullptr);
    _exit(98);
  }
  // Polls for at most 500 times 20 ms, about 10 seconds, and returns the process id even if the
  // run has not shown its header by then.
  for (int i = 0; i < 500 && read_file(dir / "ensemble" / run / "screen.txt").find("run number") ==
                                 std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pid;
}

TEST(EnsembleCommand, TerminationStopsTheRunsAndWaitsForThem) {
  const fs::path dir = tiny_folder("ensemble_stop");
  // With two jobs and runs that do not end, run-002 fills the last place and run-003 has to wait,
  // which is why its screen.txt must not exist afterwards.
  const pid_t pid = start_long_ensemble(dir, "3", "run-002");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // The ensemble catches the signal and exits by itself with 128 + 15 = 143. The process check
  // follows at once, without polling, so the runs must be gone before it exits.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_FALSE(any_process_in(dir));
  EXPECT_FALSE(fs::exists(dir / "ensemble/run-003/screen.txt"));  // never started
  EXPECT_FALSE(fs::exists(dir / "ensemble/consensus.txt"));
}

// Killed outright (SIGKILL: an out-of-memory kill, a batch system's limit), the ensemble leaves
// no run going on in its folders.
TEST(EnsembleCommand, RunsEndWhenTheEnsembleIsKilled) {
  const fs::path dir = tiny_folder("ensemble_killed");
  const pid_t pid = start_long_ensemble(dir, "2", "run-002");
  // If no run were going on here, the loop below would succeed without showing anything.
  ASSERT_TRUE(any_process_in(dir));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  bool running = true;
  // A killed ensemble cannot wait for its runs, so they get up to 250 times 20 ms, about 5
  // seconds, to end.
  for (int i = 0; i < 250 && running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    running = any_process_in(dir);
  }
  EXPECT_FALSE(running) << "runs outlived the ensemble";
}

// A second ensemble with the same output folder is refused and touches nothing of the first's.
TEST(EnsembleCommand, SecondEnsembleOnOneFolderIsRefused) {
  const fs::path dir = tiny_folder("ensemble_twice");
  const pid_t pid = start_long_ensemble(dir, "2", "run-001");
  const std::string answers = read_file(dir / "ensemble/run-001/answers.txt");
  // The different seed would change the seed line if this call rewrote run-001's answers, so the
  // comparison at the end would notice it.
  const CommandRun second = ensemble_in(dir, {"--runs", "2", "--seed", "7", "answers.txt"});
  // The first ensemble is stopped and reaped before the checks, so its endless runs do not outlast
  // the test.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(second.status, 2);
  EXPECT_NE(second.err.find("is in use by another xpassign-ensemble"), std::string::npos)
      << second.err;
  EXPECT_EQ(read_file(dir / "ensemble/run-001/answers.txt"), answers);
}

}  // namespace
}  // namespace xpassign
