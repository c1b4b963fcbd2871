// The whole job of xpassign-assign on a small peptide's Sparky lists: the same bytes whatever the
// number of jobs, a resumed job like an uninterrupted one, and the folders it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "e2e/program_run.h"

namespace xpassign::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kPeptide = fs::path(XPASSIGN_FIXTURES) / "prepare" / "peptide";

std::string assign_args(const std::string& extra) {
  std::string args = "--out job --sequence '" + (kPeptide / "seq.fasta").string() + "'";
  for (const char* e : {"hsqc", "hnca", "hncacb", "cbcaconh"})
    args += std::string(" --peaks ") + e + "='" + (kPeptide / (std::string(e) + ".list")).string() +
            "'";
  return args + " --runs 4 --steps 40 --attempts 2000 " + extra;
}

ProgramRun assign(const fs::path& folder, const std::string& extra) {
  return run_program_in(folder, "", {}, XPASSIGN_ASSIGN_EXE, assign_args(extra));
}

// Every file below `root`, by its name relative to it.
std::map<std::string, std::string> files_below(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    files[e.path().lexically_relative(root).string()] = read_file(e.path());
  }
  return files;
}

TEST(AssignJob, SameBytesWhateverTheJobsAndAfterAResume) {
  const fs::path one = scratch_folder("assign_one"), three = scratch_folder("assign_three");
  const ProgramRun a = assign(one, "--jobs 1");
  ASSERT_EQ(a.status, 0) << a.err;
  const ProgramRun b = assign(three, "--jobs 3");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.out, b.out);
  const auto want = files_below(one / "job");
  for (const char* name :
       {"prepared/report.txt", "runs/run-004/rslt_001.txt", "consensus.txt", "consensus.svg",
        "report.html", "assigned/assigned.nef", "assigned/assigned.str", "summary.txt", "job.txt"})
    EXPECT_EQ(want.count(name), 1u) << name;
  EXPECT_EQ(files_below(three / "job"), want);
  EXPECT_NE(a.out.find("strong"), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("expected right"), std::string::npos) << a.out;

  // The page parses, has a row for every residue, and is the one xpassign-consensus --html makes
  // of the refined runs (whose margins it reads beside them);
  // the export says how many residues were strong.
  const std::string check = "python3 '" XPASSIGN_SOURCE_DIR
                            "/tests/assign/check_report_html.py' '" +
                            (one / "job/report.html").string() + "' 16 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
  const ProgramRun again = run_program_in(one, "", {}, XPASSIGN_CONSENSUS_EXE,
                                          "--prepared job/prepared --html page.html --export again "
                                          "job/runs/refined/run-*/rslt_001.txt");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_file(one / "page.html"), want.at("report.html"));
  EXPECT_NE(again.err.find("export: 14 of 16 residues strong"), std::string::npos) << again.err;

  // As if interrupted: one run never ended, another never began, the consensus not yet made.
  const fs::path job = three / "job";
  fs::remove(job / "runs/run-002/finished");
  fs::remove(job / "runs/run-002/rslt_001.txt");
  fs::remove_all(job / "runs/run-003");
  fs::remove_all(job / "assigned");
  fs::remove(job / "consensus.txt");
  write_file(job / "runs/run-001/screen.txt", "kept\n");  // a finished run is not done again
  const ProgramRun resumed = assign(three, "--jobs 2 --resume");
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("2 of 4 runs were finished and are kept"), std::string::npos)
      << resumed.out;
  EXPECT_EQ(read_file(job / "runs/run-001/screen.txt"), "kept\n");
  write_file(job / "runs/run-001/screen.txt", want.at("runs/run-001/screen.txt"));
  EXPECT_EQ(files_below(job), want);
}

TEST(AssignJob, RefusesFoldersItWouldHarmAndChangedSettings) {
  const fs::path dir = scratch_folder("assign_refuse");
  fs::create_directories(dir / "job");
  write_file(dir / "job/notes.txt", "mine\n");
  const ProgramRun busy = assign(dir, "");
  EXPECT_EQ(busy.status, 2);
  EXPECT_NE(busy.err.find("not empty; --resume"), std::string::npos) << busy.err;
  EXPECT_EQ(read_file(dir / "job/notes.txt"), "mine\n");

  fs::remove(dir / "job/notes.txt");
  const ProgramRun nothing = assign(dir, "--resume");
  EXPECT_EQ(nothing.status, 2);
  EXPECT_NE(nothing.err.find("no earlier job to resume"), std::string::npos) << nothing.err;

  fs::remove_all(dir / "job");
  ASSERT_EQ(assign(dir, "--runs 2").status, 0);
  const ProgramRun other = assign(dir, "--runs 2 --seed 7 --resume");
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("other settings"), std::string::npos) << other.err;

  // Lists that cannot be prepared: one line, and no job folder left behind.
  fs::remove_all(dir / "job");
  write_file(dir / "bad.list",
             "      Assignment         w1         w2   Data Height\n\n"
             "  ?-?    nan   8.0   1000\n");
  const ProgramRun bad = run_program_in(
      dir, "", {}, XPASSIGN_ASSIGN_EXE,
      "--out job --sequence '" + (kPeptide / "seq.fasta").string() + "' --peaks hsqc=bad.list");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("bad.list line 3"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir / "job"));

  const ProgramRun usage = run_program_in(dir, "", {}, XPASSIGN_ASSIGN_EXE, "--jobs 0");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("usage: xpassign-assign"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace xpassign::testing
