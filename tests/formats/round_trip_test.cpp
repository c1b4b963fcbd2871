// Every format of the program's own, written and read back: by the companions' writer and the
// core's reader, or by the core's writer and the companions' reader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/answers.h"
#include "formats/connection_table.h"
#include "formats/crosspeak_file.h"
#include "formats/result_files.h"
#include "formats/run_log_summary.h"
#include "input/connection_reader.h"
#include "input/crosspeak_reader.h"
#include "io/channel.h"
#include "output/result_file.h"
#include "output/run_log.h"
#include "search/anneal.h"

namespace xpassign {
namespace {

// The directory name holds the test's name and the process id, so tests running at the same time,
// even in two processes, do not share files. It can be called only from a running test: outside
// one current_test_info() gives null.
std::filesystem::path scratch(const std::string& name) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("xpassign-formats-" + std::string(test->name()) + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

std::string write(const std::string& name, const std::string& text) {
  const std::string path = scratch(name).string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // reader opens the path.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The plain auto return type makes the result a value of its own, which outlives the channel it
// was read from.
template <typename Reader>
auto read_with(const std::string& path, Reader reader) {
  InputChannel in = open_input(path);
  InputCloser closer{in};
  return reader(in);
}

TEST(FormatsRoundTrip, Answers) {
  AnswerValues a;
  a.sequence_file = "sequence.txt";
  a.crosspeak_files = {"set1.txt", "set2.txt"};
  a.connection_file = "connect.txt";
  a.seed = 12345;
  a.weight[0][0] = 0.5f, a.weight[0][1] = 5, a.weight[3][1] = 0.25f;
  a.nstep = 1000, a.nattempt = 40000, a.nrun = 3;
  a.base_name = "rslt_", a.misc_name = "misc.txt";
  const std::string text = answers_file_text(a);
  const Answers back = read_answers("answers.txt", text);
  // Only the leading characters are compared where the name read back may be padded with blanks to
  // a fixed width.
  EXPECT_EQ(back.sequence_file.substr(0, 12), "sequence.txt");
  ASSERT_EQ(back.nspec, 2);
  EXPECT_EQ(back.crosspeak_file[1].substr(0, 8), "set2.txt");
  EXPECT_EQ(back.connection_file.substr(0, 11), "connect.txt");
  EXPECT_EQ(back.seed, 12345);
  EXPECT_EQ(back.nstep, 1000);
  EXPECT_EQ(back.nattempt, 40000);
  EXPECT_EQ(back.nrun, 3);
  EXPECT_EQ(back.base_name, "rslt_");
  EXPECT_EQ(back.misc_name.substr(0, 8), "misc.txt");
  EXPECT_EQ(line_of(text, back.seed_span.begin), 6u);  // answer 7 on the line after the names
}

TEST(FormatsRoundTrip, CrosspeakFilesInBothNumberStyles) {
  // NAN stands for a missing shift. The file has no such word, so the writer puts 9999.0 in its
  // place, and that number, not NAN, is what comes back.
  const std::vector<CrosspeakRow> rows = {{{8.25, 121.5}, {0.03, 0.3}, 1, "GA"},
                                          {{7.125, NAN}, {0.03, 0.3}, 1, "L"}};
  const std::string fixed = crosspeak_file_text(2, rows, CrosspeakNumbers::Fixed);
  // The header gives the row count, then the shifts per row. Shifts get three decimals and
  // tolerances four, while the mark for a missing shift keeps its own form.
  EXPECT_EQ(fixed, "2 2\n8.250 121.500 0.0300 0.3000 1 GA\n7.125 9999.0 0.0300 0.3000 1 L\n");
  const CrosspeakFileValues back = read_crosspeak_values(fixed);
  ASSERT_EQ(back.values.size(), 2u);
  // Exact comparison works here because 121.5 and 9999 have exact binary forms; 8.1 would not.
  EXPECT_EQ(back.values[0][1], 121.5);
  EXPECT_EQ(back.values[1][1], 9999.0);

  // The core reads the file; its record written exactly reads back bit for bit.
  const SpectrumRecord record = read_with(write("set.txt", fixed), read_crosspeak_file);
  ASSERT_EQ(record.npeak, 2);
  EXPECT_EQ(record.peak_label[0].substr(0, 2), "GA");
  const std::string exact = crosspeak_file_text(record);
  const SpectrumRecord again = read_with(write("again.txt", exact), read_crosspeak_file);
  // Two reads are compared with each other, not with rows: the fixed style has already rounded
  // once, so only the exact style is on trial here.
  EXPECT_EQ(again.peak_value, record.peak_value);
  EXPECT_EQ(again.use_limit, record.use_limit);
  EXPECT_EQ(again.peak_label, record.peak_label);
}

// A value of any size stays one word: a huge one was cut by a fixed buffer and glued to the next.
TEST(FormatsRoundTrip, HugeValueKeepsItsSeparator) {
  // The double nearest to 1e28 has 28 digits before the point; with the point and three decimals
  // the word is 32 characters long.
  const std::vector<CrosspeakRow> rows = {{{1e28, 132.27}, {0.03, 0.3}, 1, "G"}};
  const std::string fixed = crosspeak_file_text(2, rows, CrosspeakNumbers::Fixed);
  EXPECT_EQ(fixed, "1 2\n9999999999999999583119736832.000 132.270 0.0300 0.3000 1 G\n");
}

TEST(FormatsRoundTrip, ConnectionTables) {
  const std::vector<ConnectionRow> rows = {{1, 1, 3, 5, -1}, {1, 2, 1, 1, 0}};
  // The reader gets a model of two sets with five shifts each, so that the set and column numbers
  // in rows, none above 5, exist in it.
  Model model;
  model.nspec = 2;
  model.spectrum.resize(2);
  for (SpectrumRecord& sp : model.spectrum) sp.nshift = 5;
  const ConnectionTable back =
      read_with(write("connect.txt", connection_table_text(rows)),
                [&](InputChannel& in) { return read_connection_file(in, model); });
  ASSERT_EQ(back.rows.size(), 2u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(back.rows[k].set_a, rows[k].set_a);
    EXPECT_EQ(back.rows[k].set_b, rows[k].set_b);
    EXPECT_EQ(back.rows[k].col_a, rows[k].col_a);
    EXPECT_EQ(back.rows[k].col_b, rows[k].col_b);
    EXPECT_EQ(back.rows[k].offset, rows[k].offset);
  }
}

// Two residues, one data set of two crosspeaks; the core writes a result file of each run.
TEST(FormatsRoundTrip, ResultFilesAndRunLogSummaries) {
  Model model;
  model.sequence = "GA";
  model.nres = 2;
  model.nspec = 1;
  model.spectrum.push_back(
      read_with(write("p.txt", "2 1\n8.0 0.1 1 G\n7.5 0.1 1 A\n"), read_crosspeak_file));
  std::vector<std::string> paths;
  // Opened once before the loop, so the summaries of both runs go into one file, in run order.
  OutputChannel misc = open_output(scratch("misc.txt").string());
  for (int run = 1; run <= 2; ++run) {
    SearchState state;
    state.a = make_assignment(model);
    assign(state.a, 1, 1) = run;  // run 1 gives residue 1 crosspeak 1, run 2 crosspeak 2
    // Set by hand to agree with the assignment above: {1, 0} for run 1 and {0, 1} for run 2.
    state.use_count = {{run == 1 ? 1 : 0, run == 2 ? 1 : 0}};
    paths.push_back(scratch("rslt_00" + std::to_string(run) + ".txt").string());
    OutputChannel out = open_output(paths.back());
    write_result_file(out, model, state);
    // Four different weights, so that a score computed with weights in the wrong order is likely
    // to differ.
    const float w[4] = {1, 2, 3, 4};
    write_run_summary(misc, "rslt_00" + std::to_string(run) + ".txt", Tally{run, 0, 1, 1}, w);
  }
  // Must come before slurp() below, or summaries still held in the buffer would be lacking from
  // the text.
  close_output(misc);

  const ResultRuns runs = read_result_files(paths, std::nullopt);
  EXPECT_EQ(runs.nrun, 2);
  EXPECT_EQ(runs.code, "GA");
  EXPECT_EQ(runs.layout.nspec, 1);
  EXPECT_EQ(runs.layout.nvalue, 1);
  // Run by run, and residue by residue within a run: residue 1 has crosspeak 1, then 2, and
  // residue 2 stays at 0 in both.
  EXPECT_EQ(runs.peak, (std::vector<std::int32_t>{1, 0, 2, 0}));

  const std::vector<RunSummary> summaries = read_run_summaries(slurp(scratch("misc.txt")));
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[1].result_file, "rslt_002.txt");
  EXPECT_EQ(summaries[1].tally, (Tally{2, 0, 1, 1}));
  // The first and last counts add to the score, the middle two subtract: 2 - 0 - 3 + 4 = 3.
  EXPECT_EQ(summaries[1].score, 2 * 1 - 0 * 2 - 1 * 3 + 1 * 4.0);
}

}  // namespace
}  // namespace xpassign
