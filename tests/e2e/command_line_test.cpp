// The program's arguments: --help and --version as the first argument, and the dialogue,
// unchanged to the byte, for no argument or any other.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "e2e/program_run.h"
#include "xpassign_version.h"

namespace xpassign::testing {
namespace {

// Runs the built program in a scratch folder and compares its exit status, standard output and
// standard error. Help and version must answer without starting the dialogue; for other arguments,
// a run without arguments serves as the reference. The last test goes through the shell, because
// it needs standard output sent to a device that refuses writes.
ProgramRun run_with_args(const std::filesystem::path& folder, const std::string& args,
                         const std::string& answers) {
  return run_program_in(folder, answers, {}, XPASSIGN_EXE, args);
}

TEST(CommandLine, HelpAndVersionAsFirstArgument) {
  const std::string version = std::string("xpassign ") + XPASSIGN_VERSION + "\n";
  struct Case {
    std::string args, starts;
    bool whole;  // the whole output is `starts`
  } cases[] = {
      {"--help", "usage: xpassign < ANSWERS\n       xpassign --help | --version\n", false},
      {"-h", "usage: xpassign < ANSWERS\n", false},
      {"--version", version, true},
      {"--version --help", version, true},
  };
  const auto folder = scratch_folder("command_line_help");
  for (const Case& c : cases) {
    // Answers that would start a whole run: none of them may be read.
    const ProgramRun run = run_with_args(folder, c.args, "seq.txt\n");
    EXPECT_EQ(run.status, 0) << c.args;
    EXPECT_EQ(run.err, "") << c.args;
    if (c.whole) {
      EXPECT_EQ(run.out, c.starts) << c.args;
    } else {
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test.
      EXPECT_EQ(run.out.rfind(c.starts, 0), 0u) << c.args << ": " << run.out;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "seq.txt"));
  const ProgramRun help = run_with_args(folder, "--help", "");
  EXPECT_NE(help.out.find("  15. name of the miscellaneous information file"), std::string::npos);
  EXPECT_EQ(help.out.back(), '\n');
}

TEST(CommandLine, AnyOtherArgumentStartsTheSameDialogue) {
  const std::string answers = "seq.txt\n2\n";  // ends before the first crosspeak file
  const auto folder = scratch_folder("command_line_dialogue");
  write_file(folder / "seq.txt", "MQIFVKTLTG\n");
  const ProgramRun plain = run_with_args(folder, "", answers);
  EXPECT_EQ(plain.status, 255);
  // Shows that the reference run really read the sequence; otherwise the comparisons below could
  // pass on runs that all failed at once.
  EXPECT_NE(plain.out.find("   10 MQIFVKTLTG\r\n"), std::string::npos);
  // Two entries have --help or --version in second place, where it must have no effect.
  for (const std::string args : {"--hepl", "answers.txt", "'' --help", "-", "extra --version"}) {
    const ProgramRun run = run_with_args(folder, args, answers);
    EXPECT_EQ(run.status, plain.status) << args;
    EXPECT_EQ(run.out, plain.out) << args;
    EXPECT_EQ(run.err, plain.err) << args;
  }
}

TEST(CommandLine, HelpThatCannotBeWrittenIsAFailure) {
  const auto folder = scratch_folder("command_line_full");
  // Writes to /dev/full fail with "no space left". The cd comes first so that .stderr lands in the
  // scratch folder, where the message is read back.
  const std::string command =
      "cd '" + folder.string() + "' && '" + XPASSIGN_EXE + "' --help > /dev/full 2> .stderr";
  const int raw = std::system(command.c_str());
  // The exit code is valid only if the process ended by itself; a run killed by a signal becomes
  // -1 and fails the comparison.
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 255);
  EXPECT_EQ(read_file(folder / ".stderr"),
            "xpassign: error writing standard output: No space left on device\n");
}

}  // namespace
}  // namespace xpassign::testing
