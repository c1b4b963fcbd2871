// The companion programs show the bytes of a file name that would garble a terminal line escaped,
// as the program's own error lines do, and stop with exit status 2.
#include <gtest/gtest.h>

#include <string>

#include "e2e/program_run.h"

namespace xpassign::testing {
namespace {

TEST(CompanionErrorLines, UnprintableBytesOfNamesAreEscaped) {
  const std::string name = "in\x01put\x1b[2J\xff.txt";
  const std::string shown = "in\\x01put\\x1b[2J\\xff.txt";
  const struct {
    const char* program;
    std::string args;
  } cases[] = {
      {XPASSIGN_CONSENSUS_EXE, "'" + name + "' '" + name + "2'"},
      {XPASSIGN_PREPARE_EXE, "--out out --sequence s.fa --peaks 'hsqc=" + name + "'"},
      {XPASSIGN_ENSEMBLE_EXE, "--runs 2 '" + name + "'"},
      {XPASSIGN_CHECK_EXE, "'" + name + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto folder = scratch_folder(std::string("companion_escape_") + std::to_string(&c - cases));
    const ProgramRun run = run_program_in(folder, "", {{"s.fa", ">x\nMQIF\n"}}, c.program, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(shown), std::string::npos) << run.err;
    for (char ch : run.err) {
      if (ch != '\n') {
        EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << run.err;
      }
    }
  }
}

}  // namespace
}  // namespace xpassign::testing
