// The closing summary's advice: the command it prints runs as printed in a shell, whatever the
// job's folder is called.
#include "assign/summary.h"

#include <gtest/gtest.h>

namespace xpassign::assign_job {
namespace {

TEST(AssignSummary, TheConsensusCommandQuotesTheFolderOnlyWhenItMust) {
  Consensus nothing;  // one residue, no spin system placed: a weak result gets the advice
  nothing.nres = 1;
  nothing.nspec = 1;
  nothing.nrun = 2;
  nothing.code = "M";
  nothing.number = {1};
  nothing.cell.resize(1);
  const struct {
    const char* out;
    const char* expected;
  } cases[] = {
      {"job-1/a",
       "--prepared job-1/a/prepared --export job-1/a/assigned-all --all "
       "job-1/a/runs/run-*/rslt_001.txt"},
      {"my job's <&>",
       "--prepared 'my job'\\''s <&>'/prepared --export 'my job'\\''s "
       "<&>'/assigned-all --all 'my job'\\''s <&>'/runs/run-*/rslt_001.txt"},
  };
  for (const auto& c : cases) {
    const std::string text =
        summary_text(nothing, 0.8, ExportSummary{}, {c.out, "runs/run-*/rslt_001.txt", 100, {}});
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace xpassign::assign_job
