// The command as users run it: exit status, standard output byte for byte, one error line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xpassign_version.h"

namespace {

const std::string kDir = std::string(XPASSIGN_FIXTURES) + "/consensus/";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (const char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scratch path of its own for every test, since the tests may run side by side.
std::string scratch(const std::string& suffix) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "consensus_" + test->test_suite_name() + "_" + test->name() + "_" +
         suffix;
}

Outcome run(const std::vector<std::string>& args) {
  const std::string out = scratch("stdout"), err = scratch("stderr");
  std::string command = quoted(XPASSIGN_CONSENSUS_EXE);
  for (const std::string& arg : args) command.append(" ").append(quoted(arg));
  command.append(" >").append(quoted(out)).append(" 2>").append(quoted(err)).append(" </dev/null");
  const int rc = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  outcome.out = slurp(out);
  outcome.err = slurp(err);
  return outcome;
}

std::vector<std::string> basic() {
  return {kDir + "basic_1.txt", kDir + "basic_2.txt", kDir + "basic_3.txt"};
}

std::vector<std::string> with(std::vector<std::string> front,
                              const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// The three basic runs (CR LF, line feeds alone, no line end at the end) hold: a consensus in
// every run, two of three, a three-way tie won by 0, a tie of crosspeaks won by the smaller one
// that carries a conflict mark, conflict marks, and crosspeaks 5 (set 1) and 6 (set 2) that are
// the consensus of two residues each.
const char* const kBasicTable =
    "code  residue  peak1  freq1  conflicts1  peak2  freq2  conflicts2\n"
    "   M        1     12   1.00           0      3   1.00           1\n"
    "   Q        2      5   0.67           0      0   1.00           0\n"
    "   I        3      0   0.33           0      8   0.67           2\n"
    "   F        4      7   0.67           0      6   1.00           0\n"
    "   V        5      2   1.00           0      6   1.00           0\n"
    "   K        6      5   0.67           0      0   0.67           0\n"
    "   G        7      4   0.33           1     10   1.00           0\n"
    "\n"
    "3 runs; strong: a crosspeak (not 0) given by at least 0.8 of the runs\n"
    "set 1: 2 strong of 7 residues with a crosspeak in any run; 1 crosspeak is the consensus of "
    "more than one residue\n"
    "set 2: 4 strong of 6 residues with a crosspeak in any run; 1 crosspeak is the consensus of "
    "more than one residue\n";

const char* const kBasicCsv =
    "code,residue,peak1,freq1,conflicts1,peak2,freq2,conflicts2\n"
    "M,1,12,1.00,0,3,1.00,1\n"
    "Q,2,5,0.67,0,0,1.00,0\n"
    "I,3,0,0.33,0,8,0.67,2\n"
    "F,4,7,0.67,0,6,1.00,0\n"
    "V,5,2,1.00,0,6,1.00,0\n"
    "K,6,5,0.67,0,0,0.67,0\n"
    "G,7,4,0.33,1,10,1.00,0\n";

TEST(ConsensusCommand, TablesOfTheBasicRuns) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* out;  // all of standard output
  };
  const Case cases[] = {
      {"text", basic(), kBasicTable},
      {"csv, threshold without effect", with({"--csv", "--min=0.3"}, basic()), kBasicCsv},
      {"options after the files", with(basic(), {"--csv"}), kBasicCsv},
      {"no residues in any run",
       {kDir + "no_residues.txt", kDir + "no_residues.txt"},
       "code  residue\n\n2 runs; strong: a crosspeak (not 0) given by at least 0.8 of the runs\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 0) << c.what << ": " << outcome.err;
    EXPECT_EQ(outcome.out, c.out) << c.what;
    EXPECT_EQ(outcome.err, "") << c.what;
  }
  const Outcome lower = run(with({"--min", "0.6"}, basic()));
  EXPECT_NE(lower.out.find("set 1: 5 strong of 7 "), std::string::npos) << lower.out;
  EXPECT_NE(lower.out.find("set 2: 5 strong of 6 "), std::string::npos) << lower.out;
}

TEST(ConsensusCommand, RefusalsNameTheFirstFaultyFileAndLine) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> err;  // parts of the error line
    bool usage;                    // a usage line follows
  };
  const std::string one = kDir + "basic_1.txt", two = kDir + "basic_2.txt";
  const Case cases[] = {
      {"one file", {one}, {"give two or more result files (1 given)"}, true},
      {"no file", {"--csv"}, {"give two or more result files (0 given)"}, true},
      {"unknown option", with({"--max", "3"}, basic()), {"unknown option --max"}, true},
      {"threshold above 1",
       with({"--min", "1.5"}, basic()),
       {"--min wants a number from 0 to 1"},
       true},
      {"threshold not a number", with({"--min=0.8x"}, basic()), {"--min wants a number"}, true},
      {"option without value", with(basic(), {"--svg"}), {"--svg needs a value"}, true},
      {"bad --sets", with({"--sets", "-1"}, basic()), {"--sets wants a whole number"}, true},
      {"missing file",
       {one, kDir + "absent.txt"},
       {"cannot open ", "absent.txt: No such file"},
       false},
      {"another residue code",
       {one, two, kDir + "other_code.txt"},
       {"other_code.txt line 4: residue 4 (W), but line 4 of ", "basic_1.txt has residue 4 (F)"},
       false},
      {"another number of data sets",
       {one, kDir + "three_sets.txt"},
       {"three_sets.txt line 1: the line has 66 characters, not 46 as line 1 of ", "basic_1.txt"},
       false},
      {"the earlier file is named",
       {one, kDir + "other_code.txt", kDir + "three_sets.txt"},
       {"other_code.txt line 4: "},
       false},
      {"residues missing",
       {one, kDir + "missing_residues.txt"},
       {"missing_residues.txt line 6: 5 residue lines, but ",
        "basic_1.txt has 7; residue 6 (K) is missing"},
       false},
      {"a run without residues",
       {one, kDir + "no_residues.txt"},
       {"no_residues.txt line 1: 0 residue lines, but ", "residue 1 (M) is missing"},
       false},
      {"residues where the others have none",
       {kDir + "no_residues.txt", one},
       {"basic_1.txt line 1: residue 1 (M) beyond the 0 residues of "},
       false},
      {"malformed field",
       {one, kDir + "bad_field.txt"},
       {"bad_field.txt line 3: columns 7-10: crosspeak field ' 1x2' of data set 1 is not an "
        "integer"},
       false},
      {"crosspeak number too wide",
       {one, two, kDir + "wide_crosspeak.txt"},
       {"wide_crosspeak.txt line 5: the crosspeak number of data set 1 was too wide"},
       false},
      {"--sets that does not fit",
       with({"--sets", "3"}, basic()),
       {"basic_1.txt line 1: a line of 46 characters does not fit 3 data sets"},
       false},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 2) << c.what;
    EXPECT_EQ(outcome.out, "") << c.what;
    const std::size_t first_end = outcome.err.find('\n');
    ASSERT_NE(first_end, std::string::npos) << c.what;
    const std::string first = outcome.err.substr(0, first_end);
    EXPECT_EQ(first.rfind("xpassign-consensus: ", 0), 0u) << c.what << ": " << first;
    for (const std::string& part : c.err) {
      EXPECT_NE(first.find(part), std::string::npos) << c.what << ": " << first;
    }
    const std::string rest = outcome.err.substr(first_end + 1);
    if (c.usage) {
      EXPECT_EQ(rest.rfind("usage: xpassign-consensus ", 0), 0u) << c.what << ": " << rest;
      EXPECT_EQ(rest.find('\n'), rest.size() - 1) << c.what << ": " << rest;
    } else {
      EXPECT_EQ(rest, "") << c.what;
    }
  }
}

TEST(ConsensusCommand, HelpNamesTheLayoutRule) {
  const Outcome outcome = run({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out.rfind("usage: xpassign-consensus [--min F] [--csv] [--svg FILE]", 0), 0u);
  EXPECT_NE(outcome.out.find("6 + sets x (4 + 8 x values)"), std::string::npos);
}

TEST(ConsensusCommand, VersionAloneOnItsLine) {
  const Outcome outcome = run({"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, std::string("xpassign-consensus ") + XPASSIGN_VERSION + "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(ConsensusCommand, PictureWrittenBesideTheTable) {
  const std::string svg = scratch("picture.svg");
  std::remove(svg.c_str());
  const Outcome outcome = run(with({"--svg", svg}, basic()));
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, kBasicTable);
  // What the picture holds is checked in svg_test.cpp; here only that the whole file is there.
  const std::string picture = slurp(svg);
  EXPECT_EQ(picture.rfind("<?xml", 0), 0u);
  EXPECT_TRUE(picture.ends_with("</svg>\n"));

  const Outcome unwritable = run(with({"--svg", kDir + "no_such_folder/p.svg"}, basic()));
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.err.find("cannot create "), std::string::npos) << unwritable.err;
  EXPECT_EQ(unwritable.out, "");
}

}  // namespace
