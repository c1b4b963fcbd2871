/*
 * Checks how the answers of a program run are turned into a self-contained run folder. The answers
 * are parsed first, plan_run_layout then gives each input file a name inside the folder, and
 * run_answers and prepare_run_folder use that layout to write the answers and place the inputs.
 * Names that would leave the folder or collide with another of its files must be refused at the
 * planning step, before anything is written.
 */
#include "ensemble/run_folder.h"

#include <gtest/gtest.h>

#include "io/fatal.h"
#include "tiny_case.h"

namespace xpassign {
namespace {

using testing::read_file;
using testing::tiny_answers;
using testing::write_file;

TEST(RunFolder, InputsKeepTheirNameOrGetOneThatResolvesInTheRunFolder) {
  // The working folder sits one level down so that '../conn.txt' names a file outside it that
  // still belongs to this test's scratch folder.
  const auto dir = testing::scratch_folder("run_folder_names") / "work";
  std::filesystem::create_directories(dir / "data");
  testing::write_tiny_inputs(dir);
  write_file(dir / "data/peaks-one-1.txt", testing::tiny_peaks);  // a name of 20 characters
  write_file(dir.parent_path() / "conn.txt", "2\n1 2 1 1 0\n1 2 2 2 0\n");

  const Answers a = read_answers(
      "answers.txt", tiny_answers("seq.txt", "data/peaks-one-1.txt", "./p2.txt", "../conn.txt"));
  const RunLayout layout = plan_run_layout(a, dir);
  // The order is the sequence file, the crosspeak file of each data set, then the connection file;
  // set_input_source below relies on these positions.
  ASSERT_EQ(layout.inputs.size(), 4u);
  EXPECT_EQ(layout.inputs[0].run_name, "seq.txt");
  EXPECT_EQ(layout.inputs[1].run_name, "data/peaks-one-1.txt");
  // The leading './' is dropped in the plan, yet the answer text checked below keeps './p2.txt',
  // as it resolves to the same file.
  EXPECT_EQ(layout.inputs[2].run_name, "p2.txt");
  EXPECT_EQ(layout.inputs[3].run_name, ".in-connections");

  const auto run = dir / "ensemble/run-001";
  // The run folder and its 'data' subfolder do not exist yet. Of the answers, only the seed (42 to
  // 99) and the connection file name may change.
  prepare_run_folder(run, layout, run_answers(a, layout, 99));
  EXPECT_EQ(read_file(run / "answers.txt"),
            tiny_answers("seq.txt", "data/peaks-one-1.txt", "./p2.txt", ".in-connections", "99"));
  EXPECT_EQ(read_file(run / "data/peaks-one-1.txt"), testing::tiny_peaks);
  EXPECT_EQ(read_file(run / ".in-connections"), read_file(dir.parent_path() / "conn.txt"));

  // Another source for a name that two data sets share separates them.
  const Answers shared = read_answers("a", tiny_answers("seq.txt", "p1.txt", "p1.txt", "conn.txt"));
  RunLayout two = plan_run_layout(shared, dir);
  EXPECT_EQ(two.inputs[1].run_name, two.inputs[2].run_name);
  // Index 2 is data set 2. One shared name cannot stand for two sources, so data set 1 is renamed
  // as well although its source stays the same.
  set_input_source(two, 2, dir / "p2.txt");
  EXPECT_EQ(two.inputs[1].run_name, ".in-peaks-1");
  EXPECT_EQ(two.inputs[2].run_name, ".in-peaks-2");
}

TEST(RunFolder, RefusesNamesThatLeaveTheRunFolderOrClash) {
  const auto dir = testing::scratch_folder("run_folder_refusals");
  // All the usual inputs exist, so each case fails for the one name it changes.
  testing::write_tiny_inputs(dir);
  const struct {
    std::string answers;
    std::string message;
  } cases[] = {
      {tiny_answers("seq.txt", "p1.txt", "nofile.txt", "conn.txt"),
       "line 4: the crosspeak file of data set 2 'nofile.txt' is no file"},
      {tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt", "42", "rslt_", "../misc.txt"),
       "line 14: the miscellaneous information file '../misc.txt' must be a relative name"},
      {tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt", "42", "rslt_", "/tmp/misc.txt"),
       "must be a relative name"},
      {tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt", "42", "rslt_", "p1.txt"),
       "'p1.txt' would replace the crosspeak file of data set 1"},
      {tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt", "42", "rslt_", "screen.txt"),
       "'screen.txt' must be a relative name inside the run's folder"},
      {tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt", "42", "misc.", "misc.001.txt"),
       "'misc.001.txt' is the miscellaneous information file"},
      // A folder part that is a file of the run folder, or a '..' anywhere.
      {tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt", "42", "rslt_", "error.txt/m"),
       "line 14: the miscellaneous information file 'error.txt/m' lies in 'error.txt', which is a "
       "file of the run's folder (one the ensemble writes)"},
      {tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt", "42", "rslt_", "screen.txt/m"),
       "lies in 'screen.txt'"},
      {tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt", "42", "rslt_", "seq.txt/m"),
       "'seq.txt/m' lies in 'seq.txt', which is a file of the run's folder (the protein sequence "
       "file)"},
      {tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt", "42", "rslt_", "rslt_001.txt/m"),
       "lies in 'rslt_001.txt', which is a file of the run's folder (the result file)"},
      {tiny_answers("seq.txt", "p1.txt", "p2.txt", "conn.txt", "42", "a/../", "misc.txt"),
       "line 13: the result file 'a/../001.txt' must be a relative name"},
  };
  for (const auto& c : cases) {
    try {
      plan_run_layout(read_answers("answers.txt", c.answers), dir);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const FatalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace xpassign
