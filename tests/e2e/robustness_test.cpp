// Bad input through the real executable: every failure ends in one error line and exit status
// 255 with the output already written kept; nothing crashes, hangs or allocates without bound.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <random>

#include "e2e/program_run.h"

namespace xpassign::testing {
namespace {

using namespace std::string_literals;

const std::map<std::string, std::string> small_case = {
    {"seq.txt", "GAS\n"},
    {"p1.txt", "2 1\n8.0 0.1 1 G\n7.5 0.1 1 AS\n"},
    {"p2.txt", "1 1\n8.0 0.1 1 GAS2\n"},
    {"conn.txt", "1\n1 2 1 1 0\n"},
};

// One answer a line, as the dialogue asks them.
const std::vector<std::string> answer_lines = {
    "seq.txt", "2",   "p1.txt", "p2.txt", "conn.txt", "7",     "1 2",
    "1 2",     "1 2", "1 2",    "2 10",   "2",        "rslt_", "misc.txt",
};

// How error lines name each of those answers: the number of its question, and the question.
const std::vector<std::string> questions = {
    "1, protein sequence file",
    "2, number of spectral data sets",
    "3, crosspeak file 1",
    "3, crosspeak file 2",
    "6, connection table file",
    "7, random number seed",
    "8, initial and final w1",
    "9, initial and final w2",
    "10, initial and final w3",
    "11, initial and final w4",
    "12, steps and attempts per step",
    "13, number of independent runs",
    "14, base output filename",
    "15, miscellaneous information file",
};

std::string answers_of(std::size_t nlines) {
  std::string text;
  for (std::size_t i = 0; i < nlines; ++i) text += answer_lines[i] + "\n";
  return text;
}
const std::string full_answers = answers_of(answer_lines.size());

std::map<std::string, std::string> with(const std::map<std::string, std::string>& replaced) {
  auto files = small_case;
  for (const auto& [name, content] : replaced) files[name] = content;
  return files;
}

// A program that stops: status 255, exactly one line on standard error naming the failure, and
// a screen that ends after a whole line.
void expect_one_line_failure(const ProgramRun& run, const std::string& message) {
  EXPECT_EQ(run.status, 255) << run.err;
  EXPECT_EQ(run.err.rfind("xpassign: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(!run.err.empty() && run.err.back() == '\n');
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty() ||
              (run.out.size() >= 2 && run.out.substr(run.out.size() - 2) == "\r\n"));
}

// The folder of the good run: one per test, since tests may run at the same time.
std::string good_name() {
  return std::string("robust_good_") +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The run of the small case with every answer, the reference for what a stopped run keeps.
const ProgramRun& good_run() {
  static const ProgramRun run =
      run_program_in(scratch_folder(good_name()), full_answers, small_case);
  return run;
}

bool is_prefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0;
}

// A script that runs the program with its time and memory bounded, so that a hang or a runaway
// allocation fails the test instead of the machine.
std::string bounded_program(const std::filesystem::path& folder, int seconds) {
  const auto script = folder.parent_path() / (folder.filename().string() + ".sh");
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit =
      "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=1500:"
      "max_allocation_size_mb=1500\"\n";
#else
  const std::string limit = "ulimit -v 1500000\n";
#endif
  write_file(script, "#!/bin/sh\n" + limit + "exec timeout " + std::to_string(seconds) + " '" +
                         XPASSIGN_EXE + "' \"$@\"\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script.string();
}

TEST(Robustness, AnswersCutAfterEachLineStopAtTheNextQuestion) {
  ASSERT_EQ(good_run().status, 0) << good_run().err;
  for (std::size_t n = 0; n < answer_lines.size(); ++n) {
    SCOPED_TRACE("answers cut after line " + std::to_string(n));
    auto folder = scratch_folder("robust_answers_cut_" + std::to_string(n));
    ProgramRun run = run_program_in(folder, answers_of(n), small_case);
    expect_one_line_failure(
        run, "standard input (answer " + questions[n] + "): Attempt to read past end of file");
    EXPECT_TRUE(is_prefix(run.out, good_run().out));
    EXPECT_FALSE(std::filesystem::exists(folder / "misc.txt"));
  }
  // The last answer without its line feed is still an answer.
  auto folder = scratch_folder("robust_answers_no_last_lf");
  ProgramRun run =
      run_program_in(folder, full_answers.substr(0, full_answers.size() - 1), small_case);
  EXPECT_EQ(run.status, 0) << run.err;
}

// Every input file cut after each of its bytes: the program either reads what is left (a cut
// sequence is a shorter sequence) or stops with one line, keeping the screen it wrote.
TEST(Robustness, InputFilesCutAtEveryByte) {
  ASSERT_EQ(good_run().status, 0) << good_run().err;
  for (const char* name : {"seq.txt", "p1.txt", "p2.txt", "conn.txt"}) {
    const std::string& content = small_case.at(name);
    for (std::size_t cut = 0; cut < content.size(); ++cut) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(cut) + " bytes");
      auto folder = scratch_folder("robust_cut");
      ProgramRun run = run_program_in(folder, full_answers, with({{name, content.substr(0, cut)}}));
      if (run.status == 0) continue;
      expect_one_line_failure(run, name);
      const std::size_t first_run = good_run().out.find(" run number");
      EXPECT_TRUE(is_prefix(run.out, good_run().out.substr(0, first_run)));
    }
  }
}

// The answers with answer n (1-based, one a line) replaced.
std::string answers_with(std::size_t n, const std::string& answer) {
  std::string text;
  for (std::size_t i = 0; i < answer_lines.size(); ++i) {
    text += (i + 1 == n ? answer : answer_lines[i]) + "\n";
  }
  return text;
}

// Failure lines say where: the answer and its question with the text read, or the file's line
// with the text read; a crosspeak file that does not start like one says what was expected.
TEST(Robustness, ErrorLinesSayWhere) {
  const std::string three_sets = "seq.txt\n3\np1.txt\np2.txt\nconn.txt\n";
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    std::string answers;
    std::string line;
  } cases[] = {
      {"seed_typo",
       {},
       answers_with(6, "l2345"),
       "error reading standard input (answer 7, random number seed: 'l2345'): Illegal character "
       "in numeric input"},
      {"real_for_count",
       {},
       answers_with(2, "2.0"),
       "error reading standard input (answer 2, number of spectral data sets: '2.0'): Illegal "
       "character in numeric input"},
      {"huge_attempts",
       {},
       answers_with(11, "2 10000000000"),
       "error reading standard input (answer 12, steps and attempts per step: '10000000000'): "
       "Integer out of range in numeric input"},
      {"weight_word",
       {},
       answers_with(9, "1 two"),
       "error reading standard input (answer 10, initial and final w3: 'two'): Illegal character "
       "in numeric input"},
      {"letter_o_in_value",
       {{"p1.txt", "2 1\n8.0 0.1 1 G\nO.3 0.1 1 AS\n"}},
       "",
       "error reading file 'p1.txt' line 3 ('O.3'): Illegal character in numeric input"},
      {"crosspeak_cut_short",
       {{"p1.txt", "2 1\n8.0 0.1 1 G\n"}},
       "",
       "error reading file 'p1.txt' after line 2: Attempt to read past end of file"},
      {"empty_crosspeak_file",
       {{"p1.txt", ""}},
       "",
       "error reading file 'p1.txt' (empty): Attempt to read past end of file (expected npeak "
       "nshift)"},
      {"sequence_as_crosspeak_file",
       {{"p1.txt", "MQIFVKTLTG\n"}},
       "",
       "error reading file 'p1.txt' line 1 ('MQIFVKTLTG'): Illegal character in numeric input "
       "(expected npeak nshift)"},
      {"connection_table_as_crosspeak_file",
       {},
       three_sets,
       "error reading file 'conn.txt' after line 2: Attempt to read past end of file (expected "
       "npeak nshift)"},
      {"too_many_codes",
       {{"seq.txt", std::string(300, 'G') + "\n" + std::string(201, 'A')}},
       "",
       "error reading file 'seq.txt' line 2: more than 500 residue codes"},
      {"connection_row_outside",
       {{"conn.txt", "2\n1 2 1 1 0\n1\n3 1 1 0\n"}},
       "",
       "error reading file 'conn.txt' line 4: connection row 2: set_b 3 is outside 1..2"},
      {"connection_value",
       {{"conn.txt", "1\n1 2 1 1 O\n"}},
       "",
       "error reading file 'conn.txt' line 2 ('O'): Illegal character in numeric input"},
  };
  for (const auto& c : cases) {
    const auto folder = scratch_folder(std::string("robust_where_") + c.name);
    const ProgramRun run =
        run_program_in(folder, c.answers.empty() ? full_answers : c.answers, with(c.files));
    EXPECT_EQ(run.status, 255) << c.name;
    EXPECT_EQ(run.err, "xpassign: " + c.line + "\n") << c.name;
  }
}

struct BadInput {
  const char* name;
  std::map<std::string, std::string> files;  // replacing those of the small case
  std::string answers;
  int status;
  const char* message;  // part of the error line; "" when the run succeeds
};

void PrintTo(const BadInput& c, std::ostream* os) {
  *os << c.name;
}

class RobustnessCase : public ::testing::TestWithParam<BadInput> {};

TEST_P(RobustnessCase, EndsAsDocumented) {
  const BadInput& c = GetParam();
  auto folder = scratch_folder(std::string("robust_") + c.name);
  // A hang ends at the time limit with status 124; the limit leaves room for slow sanitized runs.
  ProgramRun run = run_program_in(folder, c.answers.empty() ? full_answers : c.answers,
                                  with(c.files), bounded_program(folder, 120));
  if (c.status == 0) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(std::filesystem::exists(folder / "rslt_001.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "rslt_002.txt"));
    return;
  }
  expect_one_line_failure(run, c.message);
  // Input failures stop the program before the run log is opened.
  EXPECT_FALSE(std::filesystem::exists(folder / "misc.txt"));
  EXPECT_EQ(run.err.find("Out of memory"), std::string::npos) << "a short file exhausted memory";
}

std::string garbage(unsigned seed, std::size_t size) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xff);
  return bytes;
}

const char* const illegal = "Illegal character in numeric input";
const char* const past_end = "Attempt to read past end of file";
const std::string digits_10000 = "0002" + std::string(9996, '7');

INSTANTIATE_TEST_SUITE_P(
    Cases, RobustnessCase,
    ::testing::Values(
        // Binary garbage, bare or behind a good header.
        BadInput{"garbage_crosspeak", {{"p1.txt", garbage(1, 4096)}}, "", 255, "p1.txt"},
        BadInput{
            "garbage_after_header", {{"p1.txt", "2 1\n" + garbage(2, 4096)}}, "", 255, "p1.txt"},
        BadInput{"garbage_connection", {{"conn.txt", garbage(3, 4096)}}, "", 255, "conn.txt"},
        // A NUL byte inside a line: a number holding it is malformed, a label or a sequence
        // keeps it as a character, a file name holding it names no file.
        BadInput{
            "nul_in_value", {{"p1.txt", "2 1\n8.0\0 0.1 1 G\n7.5 0.1 1 AS\n"s}}, "", 255, illegal},
        BadInput{"nul_in_label", {{"p1.txt", "2 1\n8.0 0.1 1 G\0A\n7.5 0.1 1 AS\n"s}}, "", 0, ""},
        BadInput{"nul_in_sequence", {{"seq.txt", "G\0AS\n"s}}, "", 0, ""},
        BadInput{"nul_in_connection", {{"conn.txt", "1\n1 2\0 1 1 0\n"s}}, "", 255, illegal},
        BadInput{"nul_in_file_name",
                 {},
                 "seq.txt\n2\np1.txt\0p2\n"s,
                 255,
                 "error opening file 'p1.txt\\x00p2': No such file or directory"},
        // A line of a megabyte: blanks between values, a long label, a long answer, a long number.
        BadInput{"megabyte_of_blanks",
                 {{"p1.txt", "2 1\n8.0" + std::string(1 << 20, ' ') + "0.1 1 G\n7.5 0.1 1 AS\n"}},
                 "",
                 0,
                 ""},
        BadInput{"megabyte_label",
                 {{"p1.txt", "2 1\n8.0 0.1 1 G" + std::string(1 << 20, 'A') + "\n7.5 0.1 1 AS\n"}},
                 "",
                 0,
                 ""},
        BadInput{"megabyte_answer",
                 {},
                 "seq.txt " + std::string(1 << 20, 'x') + "\n" + full_answers.substr(8),
                 0,
                 ""},
        BadInput{"megabyte_number",
                 {{"p1.txt", "2 1\n0." + std::string(1 << 20, '0') + "8 0.1 1 G\n7.5 0.1 1 AS\n"}},
                 "",
                 0,
                 ""},
        BadInput{"megabyte_sequence",
                 {{"seq.txt", std::string(1 << 20, 'G') + "\n"}},
                 "",
                 255,
                 "more than 500 residue codes"},
        // A label of 10 000 digits keeps its first 20 characters: residue 2 is pre-assigned.
        BadInput{"label_of_digits",
                 {{"p1.txt", "2 1\n8.0 0.1 1 G\n7.5 0.1 1 A" + digits_10000 + "\n"}},
                 "",
                 0,
                 ""},
        BadInput{"quoted_label_of_digits",
                 {{"p1.txt", "2 1\n8.0 0.1 1 G\n7.5 0.1 1 '" + digits_10000 + "'\n"}},
                 "",
                 0,
                 ""},
        BadInput{"use_limit_of_digits",
                 {{"p1.txt", "2 1\n8.0 0.1 1 G\n7.5 0.1 " + digits_10000 + " A\n"}},
                 "",
                 255,
                 "Integer out of range in numeric input"},
        // A quote never closed and a record that never ends meet the end of the file.
        BadInput{"quote_never_closed",
                 {{"p1.txt", "2 1\n8.0 0.1 1 'G\n7.5 0.1 1 AS\n"}},
                 "",
                 255,
                 past_end},
        BadInput{"record_never_ends", {{"p1.txt", "2 1\n8.0 0.1 1\n\n\n"}}, "", 255, past_end},
        // Huge counts in short files stop at the end of the file, not in memory.
        BadInput{"huge_npeak", {{"p1.txt", "2147483647 1\n8.0 0.1 1 G\n"}}, "", 255, past_end},
        BadInput{"huge_nshift", {{"p1.txt", "1 2147483647\n8.0 0.1 1 2\n"}}, "", 255, past_end},
        BadInput{"huge_nconn", {{"conn.txt", "2147483647\n1 2 1 1 0\n"}}, "", 255, past_end},
        BadInput{"huge_nspec", {}, "seq.txt\n2147483647\np1.txt\np2.txt\n", 255, past_end},
        // A slash or a repeat count gives a record all its values from a few characters: a huge
        // nshift must not make the reader store billions of them.
        BadInput{"huge_nshift_slash", {{"p1.txt", "1 2000000000\n/\n"}}, "", 255, "p1.txt"},
        BadInput{"huge_nshift_repeat",
                 {{"p1.txt", "1 2000000000\n4000000000*1.0 1 G\n"}},
                 "",
                 255,
                 "p1.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// A residue with a hundred thousand candidates of which only the last may still be taken: the
// draw of a candidate never reaches the last ones, so the search must not wait for it.
TEST(Robustness, SearchEndsWhenThePermittedMoveCannotBeDrawn) {
  std::string peaks = "5001 0\n";
  for (int p = 0; p < 5000; ++p) peaks += "0 AAAAAAAAAAAAAAAAAAAA\n";
  peaks += "1 A\n";
  auto folder = scratch_folder("robust_unreachable_candidate");
  ProgramRun run = run_program_in(
      folder, "s.txt\n1\np.txt\nc.txt\n1\n1 1\n1 1\n1 1\n1 1\n1 1\n1\nrslt_\nmisc\n",
      {{"s.txt", "A\n"}, {"p.txt", peaks}, {"c.txt", "0\n"}}, bounded_program(folder, 120));
  EXPECT_EQ(run.status, 0) << "status 124 is the time limit: the search did not end";
  EXPECT_TRUE(std::filesystem::exists(folder / "rslt_001.txt"));
}

// Failures after the run log is open keep what the finished runs wrote.
TEST(Robustness, ResultFileThatCannotBeCreatedKeepsEarlierRuns) {
  ASSERT_EQ(good_run().status, 0) << good_run().err;
  auto folder = scratch_folder("robust_result_blocked");
  std::filesystem::create_directory(folder / "rslt_002.txt");
  ProgramRun run = run_program_in(folder, full_answers, small_case);
  expect_one_line_failure(run, "rslt_002.txt");
  EXPECT_TRUE(is_prefix(run.out, good_run().out));
  EXPECT_NE(run.out.find(" run number   2\r\n"), std::string::npos);
  const auto good = folder.parent_path() / good_name();
  EXPECT_EQ(read_file(folder / "rslt_001.txt"), read_file(good / "rslt_001.txt"));
  const std::string misc = read_file(folder / "misc.txt");
  EXPECT_TRUE(is_prefix(misc, read_file(good / "misc.txt")));
  EXPECT_EQ(std::count(misc.begin(), misc.end(), '\n'), 6);
}

// A result file named like the run log would replace the log's lines or lose its own.
TEST(Robustness, ResultFileNamedLikeTheRunLogStops) {
  auto folder = scratch_folder("robust_result_is_log");
  std::string answers = answers_of(answer_lines.size() - 1) + "rslt_001.txt\n";
  ProgramRun run = run_program_in(folder, answers, small_case);
  expect_one_line_failure(run, "rslt_001.txt");
  const std::string log = read_file(folder / "rslt_001.txt");
  EXPECT_EQ(log.rfind(" files:", 0), 0u) << log;
}

TEST(Robustness, RunLogThatCannotBeWrittenStopsTheProgram) {
  std::string answers = answers_of(answer_lines.size() - 1) + "/dev/full\n";
  ProgramRun run = run_program_in(scratch_folder("robust_log_full"), answers, small_case);
  expect_one_line_failure(run, "No space left on device");
}

// A screen that cannot be written does not stop the runs; the failure is reported at the end with
// the system's reason.
TEST(Robustness, FullScreenIsReportedWithItsReason) {
  ASSERT_EQ(good_run().status, 0) << good_run().err;
  const auto good = std::filesystem::current_path() / "scratch" / good_name();
  const auto folder = scratch_folder("robust_screen_full");
  for (const auto& [name, content] : small_case) write_file(folder / name, content);
  write_file(folder / ".answers", full_answers);
  const std::string command =
      "cd '" + folder.string() + "' && '" + XPASSIGN_EXE + "' < .answers > /dev/full 2> .stderr";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 255);
  EXPECT_EQ(read_file(folder / ".stderr"),
            "xpassign: error writing standard output: No space left on device\n");
  EXPECT_EQ(read_file(folder / "rslt_002.txt"), read_file(good / "rslt_002.txt"));
}

}  // namespace
}  // namespace xpassign::testing
