// Outputs that must not destroy inputs, and writes that fail because the system says no: a reader
// that went away, a file-size limit, a screen nobody reads, answers typed at a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/program_run.h"

namespace xpassign::testing {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> small_case = {
    {"seq.txt", "GAS\n"},
    {"p1.txt", "2 1\n8.0 0.1 1 G\n7.5 0.1 1 AS\n"},
    {"p2.txt", "1 1\n8.0 0.1 1 GAS2\n"},
    {"conn.txt", "1\n1 2 1 1 0\n"},
};

std::string answers_with(const std::string& steps, const std::string& base, const std::string& misc,
                         const std::string& seq = "seq.txt") {
  return seq + "\n2\np1.txt\np2.txt\nconn.txt\n7\n1 2\n1 2\n1 2\n1 2\n" + steps + "\n2\n" + base +
         "\n" + misc + "\n";
}

struct SameFile {
  const char* name;
  std::string answers;
  const char* input;    // the input that must keep its bytes
  const char* message;  // "" when the run succeeds
};

void PrintTo(const SameFile& c, std::ostream* os) {
  *os << c.name;
}

class OutputOverInput : public ::testing::TestWithParam<SameFile> {};

// A run log or result file that is one of the run's inputs, by whatever name, is refused before
// it is opened; a link that points to another file is written through.
TEST_P(OutputOverInput, IsRefusedBeforeItIsOpened) {
  const SameFile& c = GetParam();
  const fs::path folder = scratch_folder(std::string("same_file_") + c.name);
  auto files = small_case;
  files["seqs_001.txt"] = "GAS\n";
  for (const auto& [name, content] : files) write_file(folder / name, content);
  fs::create_symlink("p1.txt", folder / "soft");
  fs::create_hard_link(folder / "p2.txt", folder / "hard");
  fs::create_symlink("elsewhere.txt", folder / "outside");
  const std::string before = read_file(folder / c.input);
  const ProgramRun run = run_program_in(folder, c.answers);
  EXPECT_EQ(read_file(folder / c.input), before);
  if (*c.message == '\0') {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(folder / "elsewhere.txt").rfind(" files:", 0), 0u);
    return;
  }
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err, std::string("xpassign: ") + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOverInput,
    ::testing::Values(
        SameFile{"log_by_name", answers_with("2 10", "rslt_", "p1.txt"), "p1.txt",
                 "error opening file 'p1.txt': it is crosspeak file 1"},
        SameFile{"log_trimmed", answers_with("2 10", "rslt_", "  conn.txt  "), "conn.txt",
                 "error opening file 'conn.txt': it is the connection table file"},
        SameFile{"log_through_dot", answers_with("2 10", "rslt_", "./seq.txt"), "seq.txt",
                 "error opening file './seq.txt': it is the protein sequence file"},
        SameFile{"log_symbolic_link", answers_with("2 10", "rslt_", "soft"), "p1.txt",
                 "error opening file 'soft': it is crosspeak file 1"},
        SameFile{"log_hard_link", answers_with("2 10", "rslt_", "hard"), "p2.txt",
                 "error opening file 'hard': it is crosspeak file 2"},
        SameFile{"result_file", answers_with("2 10", "seqs_", "misc.txt", "seqs_001.txt"),
                 "seqs_001.txt",
                 "error opening file 'seqs_001.txt': it is the protein sequence file"},
        SameFile{"link_elsewhere", answers_with("2 10", "rslt_", "outside"), "p1.txt", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The program with the signals' default actions (as a shell would start it), its standard output
// on `out`, standard error in `folder`/.stderr, and optionally a file-size limit.
pid_t start(const fs::path& folder, const std::string& answers, int out, rlim_t file_size = 0) {
  for (const auto& [name, content] : small_case) write_file(folder / name, content);
  write_file(folder / ".answers", answers);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (file_size > 0) {
      const rlimit limit{file_size, file_size};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (chdir(folder.c_str()) != 0) _exit(127);
    dup2(open(".answers", O_RDONLY), 0);
    dup2(out, 1);
    dup2(open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    execl(XPASSIGN_EXE, XPASSIGN_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The wait status, or -1 when the program has not ended within `seconds` (then it is killed).
int wait_for(pid_t pid, int seconds) {
  int raw = 0;
  for (int i = 0; i < seconds * 100; ++i) {
    if (waitpid(pid, &raw, WNOHANG) == pid) return raw;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &raw, 0);
  return -1;
}

std::string exit_of(int raw) {
  if (raw == -1) return "still running";
  if (WIFSIGNALED(raw)) return "signal " + std::to_string(WTERMSIG(raw));
  return "exit " + std::to_string(WEXITSTATUS(raw));
}

// A reader that went away: every run still writes its result file, then one error line.
TEST(WriteFailure, ReaderThatWentAwayIsAWriteFailure) {
  const fs::path folder = scratch_folder("write_broken_pipe");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const pid_t pid = start(folder, answers_with("2 10", "rslt_", "misc.txt"), ends[1]);
  close(ends[1]);
  const int raw = wait_for(pid, 10);
  EXPECT_EQ(exit_of(raw), "exit 255");
  EXPECT_EQ(read_file(folder / ".stderr"),
            "xpassign: error writing standard output: Broken pipe\n");
  EXPECT_FALSE(read_file(folder / "rslt_002.txt").empty());
  EXPECT_EQ(read_file(folder / "misc.txt").find("rslt_002.txt") != std::string::npos, true);
}

// A file-size limit: the write fails with its reason instead of the program dying of SIGXFSZ.
TEST(WriteFailure, FileSizeLimitIsAWriteFailure) {
  const fs::path folder = scratch_folder("write_file_size");
  const int null = open("/dev/null", O_WRONLY);
  const pid_t pid = start(folder, answers_with("2 10", "rslt_", "misc.txt"), null, 200);
  close(null);
  const int raw = wait_for(pid, 10);
  EXPECT_EQ(exit_of(raw), "exit 255");
  EXPECT_EQ(read_file(folder / ".stderr"),
            "xpassign: error writing file 'misc.txt': File too large\n");
}

// Standard output a pipe nobody reads: the program blocks in a screen write, and the first stop
// signal still ends it as documented.
TEST(WriteFailure, StopSignalEndsABlockedScreenWrite) {
  const fs::path folder = scratch_folder("write_blocked_screen");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = start(folder, answers_with("20000 1", "rslt_", "misc.txt"), ends[1]);
  close(ends[1]);
  int queued = 0;
  for (int i = 0; i < 500 && queued < 60000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ioctl(ends[0], FIONREAD, &queued);
  }
  ASSERT_GE(queued, 60000) << "the screen never filled the pipe";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGTERM);
  const int raw = wait_for(pid, 5);
  close(ends[0]);
  EXPECT_EQ(exit_of(raw), "signal " + std::to_string(SIGTERM));
  EXPECT_EQ(read_file(folder / ".stderr"), "xpassign: stopped by SIGTERM\n");
}

// An argument typed at a terminal gets one hint that the answers are read from standard input;
// with answers from a file the same argument changes nothing (the cases above run without one).
TEST(CommandLine, ArgumentAtATerminalGetsOneHint) {
  const fs::path folder = scratch_folder("hint_at_terminal");
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    dup2(terminal, 0);
    dup2(open("/dev/null", O_WRONLY), 1);
    dup2(open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    execl(XPASSIGN_EXE, XPASSIGN_EXE, "answers.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(terminal);
  ASSERT_EQ(write(master, "\x04", 1), 1);  // the end of input, typed
  const int raw = wait_for(pid, 5);
  close(master);
  EXPECT_EQ(exit_of(raw), "exit 255");
  const std::string err = read_file(folder / ".stderr");
  EXPECT_EQ(err.rfind("xpassign: arguments are not read; the answers come on standard input "
                      "(xpassign < ANSWERS)\n",
                      0),
            0u)
      << err;

  const fs::path scripted = scratch_folder("hint_scripted");
  const ProgramRun run = run_program_in(scripted, answers_with("2 10", "rslt_", "misc.txt"),
                                        small_case, XPASSIGN_EXE, "answers.txt");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace xpassign::testing
