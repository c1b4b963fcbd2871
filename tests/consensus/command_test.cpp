// The command as users run it: exit status, standard output byte for byte, one error line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xpassign_version.h"

namespace {

// Runs the xpassign-consensus program through the shell and judges it by exit status, standard
// output and standard error. The function run builds the command line, sends both outputs to
// scratch files named after the current test and reads them back into an Outcome. Expected tables
// are compared whole; refusals are matched by parts of the message, because paths differ between
// builds. Tests that need files of their own build them in scratch folders, which they clear
// before use and remove at the end, and the fixtures are only read.
const std::string kDir = std::string(XPASSIGN_FIXTURES) + "/consensus/";

// A status of -1 means that no exit status could be had, which matches neither the 0 nor the 2 the
// tests expect.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Makes one shell word of any text. Inside single quotes the shell leaves everything alone except
// the quote itself, which is written by closing, adding an escaped quote and opening again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (const char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Reads in binary mode, so line ends are compared as written. A file that cannot be opened gives
// an empty text, the same as an empty file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scratch path of its own for every test, since the tests may run side by side.
std::string scratch(const std::string& suffix) {
  // This is null outside a running test, so scratch may be called only from within one.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Below the build tree, not the shared temporary folder, which other builds' runs use too.
  const std::filesystem::path folder = std::filesystem::current_path() / "scratch";
  std::filesystem::create_directories(folder);
  // The same suffix gives the same path throughout a test; a second file in one test needs a
  // suffix of its own.
  return (folder /
          ("consensus_" + std::string(test->test_suite_name()) + "_" + test->name() + "_" + suffix))
      .string();
}

// `prefix` goes before the command as it stands (a limit on the process, a change of folder),
// `pattern` before the arguments, for the shell to expand.
Outcome run(const std::vector<std::string>& args, const std::string& prefix = "",
            const std::string& pattern = "") {
  // Runs within one test share these two files. The shell empties them at each start, and they are
  // read back before run returns, so an earlier Outcome keeps its text.
  const std::string out = scratch("stdout"), err = scratch("stderr");
  std::string command = prefix + quoted(XPASSIGN_CONSENSUS_EXE);
  // Left unquoted, since quotes would keep the shell from expanding it.
  if (!pattern.empty()) command.append(" ").append(pattern);
  for (const std::string& arg : args) command.append(" ").append(quoted(arg));
  // Input from /dev/null gives an immediate end of file, so a command that reads standard input
  // cannot hang the test.
  command.append(" >").append(quoted(out)).append(" 2>").append(quoted(err)).append(" </dev/null");
  const int rc = std::system(command.c_str());
  Outcome outcome;
  // system returns a wait status, not an exit code. If the shell was ended by a signal or could
  // not be started, the result is -1.
  outcome.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  outcome.out = slurp(out);
  outcome.err = slurp(err);
  return outcome;
}

// The order counts: the refusal tests expect later files to be compared with the first one,
// basic_1.txt. With three runs the frequencies are thirds, printed as 0.33, 0.67 and 1.00.
std::vector<std::string> basic() {
  return {kDir + "basic_1.txt", kDir + "basic_2.txt", kDir + "basic_3.txt"};
}

// Joins options and files in either order; `front` is a copy, so the caller's list stays as it
// was.
std::vector<std::string> with(std::vector<std::string> front,
                              const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// Splits at line feeds and drops them. "a\n\nb" gives "a", "" and "b"; a line feed at the very end
// adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // Without a further line feed `end` is npos; the length is then larger than what is left, and
    // substr stops at the end of the text.
    out.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// The three basic runs (CR LF, line feeds alone, no line end at the end) hold: a consensus in
// every run, two of three, a three-way tie won by 0, a tie of crosspeaks won by the smaller one
// that carries a conflict mark, conflict marks, and crosspeaks 5 (set 1) and 6 (set 2) that are
// the consensus of two residues each. The last column, confidence, counts the runs that agree
// with the consensus in both data sets at once.
const char* const kBasicTable =
    "code  residue  peak1  freq1  conflicts1  peak2  freq2  conflicts2  confidence\n"
    "   M        1     12   1.00           0      3   1.00           1        1.00\n"
    "   Q        2      5   0.67           0      0   1.00           0        0.67\n"
    "   I        3      0   0.33           0      8   0.67           2        0.00\n"
    "   F        4      7   0.67           0      6   1.00           0        0.67\n"
    "   V        5      2   1.00           0      6   1.00           0        1.00\n"
    "   K        6      5   0.67           0      0   0.67           0        0.33\n"
    "   G        7      4   0.33           1     10   1.00           0        0.33\n"
    "\n"
    "3 runs; strong: a crosspeak (not 0) given by at least 0.8 of the runs\n"
    "set 1: 2 strong of 7 residues with a crosspeak in any run; 1 crosspeak is the consensus of "
    "more than one residue\n"
    "set 2: 4 strong of 6 residues with a crosspeak in any run; 1 crosspeak is the consensus of "
    "more than one residue\n";

// The same figures as in the table but without the closing summary, which is where the threshold
// shows. That is why a case can pass --min=0.3 and still expect this text.
const char* const kBasicCsv =
    "code,residue,peak1,freq1,conflicts1,peak2,freq2,conflicts2,confidence\n"
    "M,1,12,1.00,0,3,1.00,1,1.00\n"
    "Q,2,5,0.67,0,0,1.00,0,0.67\n"
    "I,3,0,0.33,0,8,0.67,2,0.00\n"
    "F,4,7,0.67,0,6,1.00,0,0.67\n"
    "V,5,2,1.00,0,6,1.00,0,1.00\n"
    "K,6,5,0.67,0,0,0.67,0,0.33\n"
    "G,7,4,0.33,1,10,1.00,0,0.33\n";

// Covers both output forms, options before and after the files, and runs that hold no residue at
// all, where the header and the summary still appear with counts of 0.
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
      {"no residues in any run, only spare crosspeaks",
       {kDir + "no_residues.txt", kDir + "no_residues_2.txt"},
       "code  residue  peak1  freq1  conflicts1  peak2  freq2  conflicts2  confidence\n\n2 runs; "
       "strong: a "
       "crosspeak (not 0) given by at least 0.8 of the runs\nset 1: 0 strong of 0 residues with a "
       "crosspeak in any run; 0 crosspeaks are the consensus of more than one residue\nset 2: 0 "
       "strong of 0 residues with a crosspeak in any run; 0 crosspeaks are the consensus of more "
       "than one residue\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 0) << c.what << ": " << outcome.err;
    EXPECT_EQ(outcome.out, c.out) << c.what;
    EXPECT_EQ(outcome.err, "") << c.what;
  }
  // A lower threshold takes in the frequencies of 0.67. Set 1 goes from 2 strong (M, V) to 5 with
  // Q, F and K; set 2 from 4 (M, F, V, G) to 5 with I. Residue K of set 2 has 0.67 as well, but
  // its consensus is 0, which is never strong.
  const Outcome lower = run(with({"--min", "0.6"}, basic()));
  EXPECT_NE(lower.out.find("set 1: 5 strong of 7 "), std::string::npos) << lower.out;
  EXPECT_NE(lower.out.find("set 2: 5 strong of 6 "), std::string::npos) << lower.out;
}

// Faults are reported in the order of the files given: with other_code.txt before three_sets.txt,
// the message must name the former although both are faulty.
TEST(ConsensusCommand, RefusalsNameTheFirstFaultyFileAndLine) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Each part must occur in the first line of standard error; their order is not checked.
    std::vector<std::string> err;  // parts of the error line
    bool usage;                    // a usage line follows
  };
  const std::string one = kDir + "basic_1.txt", two = kDir + "basic_2.txt";
  // The line lengths follow from 6 + sets x (4 + 8 x values). With 2 sets of 2 values a line has 6
  // + 2 x 20 = 46 characters, with 3 sets 6 + 3 x 20 = 66. Asking for 3 sets on a line of 46 fails
  // because the 40 characters after the residue do not divide by 3.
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
      {"two empty files, as stopped runs leave them",
       {kDir + "empty.txt", kDir + "empty_2.txt"},
       {"empty.txt: the file is empty, not a result file"},
       false},
      {"an empty file after others",
       {one, two, kDir + "empty.txt"},
       {"empty.txt: the file is empty"},
       false},
      {"the same file twice",
       {one, two, one},
       {"basic_1.txt is the same file as ", "basic_1.txt; give each run's result file once"},
       false},
      {"the same file under another name",
       {one, kDir + "../consensus/basic_1.txt"},
       {"../consensus/basic_1.txt is the same file as "},
       false},
      {"endless bytes without a line feed",
       {one, "/dev/zero"},
       {"/dev/zero line 1: a line longer than 16777216 characters"},
       false},
      {"random bytes", {one, "/dev/urandom"}, {"/dev/urandom line 1: "}, false},
      {"a directory", {one, kDir}, {"cannot read ", "Is a directory"}, false},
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
       {"wide_crosspeak.txt line 5: the crosspeak number of data set 1 was too wide for its field "
        "(****): the data set holds more than 999 crosspeaks"},
       false},
      {"--sets that does not fit",
       with({"--sets", "3"}, basic()),
       {"basic_1.txt line 1: a line of 46 characters does not fit 3 data sets"},
       false},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 2) << c.what;
    // A refused command prints no part of a table, so its output cannot be taken for a result.
    EXPECT_EQ(outcome.out, "") << c.what;
    const std::size_t first_end = outcome.err.find('\n');
    // An assertion that stops the test, because the cuts below need a real position: npos + 1
    // would wrap round to 0.
    ASSERT_NE(first_end, std::string::npos) << c.what;
    const std::string first = outcome.err.substr(0, first_end);
    EXPECT_EQ(first.rfind("xpassign-consensus: ", 0), 0u) << c.what << ": " << first;
    for (const std::string& part : c.err) {
      EXPECT_NE(first.find(part), std::string::npos) << c.what << ": " << first;
    }
    const std::string rest = outcome.err.substr(first_end + 1);
    if (c.usage) {
      EXPECT_EQ(rest.rfind("usage: xpassign-consensus ", 0), 0u) << c.what << ": " << rest;
      // The first line feed is also the last character, so the usage takes exactly one line.
      EXPECT_EQ(rest.find('\n'), rest.size() - 1) << c.what << ": " << rest;
    } else {
      // Faults in the files themselves come without the usage line, which would not help there.
      EXPECT_EQ(rest, "") << c.what;
    }
  }
}

// The rule is the one that the line lengths in the refusals above follow, so the help and the
// reader of result files have to change together.
TEST(ConsensusCommand, HelpNamesTheLayoutRule) {
  const Outcome outcome = run({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out.rfind("usage: xpassign-consensus [--min F] [--csv] [--svg FILE]", 0), 0u);
  EXPECT_NE(outcome.out.find("6 + sets x (4 + 8 x values)"), std::string::npos);
}

// The number comes from the same header that the program's version is expected to match, so a new
// version needs no change here.
TEST(ConsensusCommand, VersionAloneOnItsLine) {
  const Outcome outcome = run({"--version"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, std::string("xpassign-consensus ") + XPASSIGN_VERSION + "\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(ConsensusCommand, PictureWrittenBesideTheTable) {
  const std::string svg = scratch("picture.svg");
  // A picture left by an earlier run would otherwise pass for the new one.
  std::remove(svg.c_str());
  const Outcome outcome = run(with({"--svg", svg}, basic()));
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, kBasicTable);
  // What the picture holds is checked in svg_test.cpp; here only that the whole file is there.
  const std::string picture = slurp(svg);
  // The opening and the closing tag together show that the file was not cut short.
  EXPECT_EQ(picture.rfind("<?xml", 0), 0u);
  EXPECT_TRUE(picture.ends_with("</svg>\n"));

  // The runs are good and only the picture cannot be created; even so the table must not appear,
  // which means the picture has to succeed before anything is printed.
  const Outcome unwritable = run(with({"--svg", kDir + "no_such_folder/p.svg"}, basic()));
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.err.find("cannot create "), std::string::npos) << unwritable.err;
  EXPECT_EQ(unwritable.out, "");
}

// The stream is a temporary that closes at the end of the statement, so the content is on file
// before a command reads it. An existing file is replaced.
void put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One line on standard error, nothing on standard output, exit status 2.
void expect_refusal(const Outcome& outcome, const std::string& part, const std::string& what) {
  // Expectations rather than assertions, so one failing case still shows its other differences and
  // the remaining cases run.
  EXPECT_EQ(outcome.status, 2) << what << ": " << outcome.err;
  EXPECT_EQ(outcome.out, "") << what;
  EXPECT_EQ(outcome.err.rfind("xpassign-consensus: ", 0), 0u) << what << ": " << outcome.err;
  // The first line feed must be the last character: one line and no usage after it. For an empty
  // text both sides would be npos, so that case is left to the prefix check above.
  EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << what << ": " << outcome.err;
  EXPECT_NE(outcome.err.find(part), std::string::npos) << what << ": " << outcome.err;
}

// Under a limit of 100 MB of address space no input makes the command abort: it reads a line at
// a time and bounds what a line and all files may hold. (AddressSanitizer needs more room, so it
// runs the cases without the limit.)
TEST(ConsensusCommand, BoundedMemoryWhateverTheInput) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;
#else
  // The number is in bytes, and the limit holds for the command that prlimit starts, not for the
  // shell. The space at the end is needed because the command's name is joined on directly.
  const std::string limit = "prlimit --as=100000000 ";
#endif
  const std::string one = kDir + "basic_1.txt";
  const std::string long_line = scratch("long_line.txt");
  // The line alone is as large as the whole address space allowed, so a command that tried to hold
  // all of it would fail for want of memory instead of giving the expected message.
  put(long_line, std::string(100000000, 'x') + "\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* part;
  };
  // For random bytes the expected text ends at the line number, since what is wrong with the line
  // differs from run to run.
  const Case cases[] = {
      {"a 100 MB line", {one, long_line}, "long_line.txt line 1: a line longer than 16777216"},
      {"endless zero bytes", {one, "/dev/zero"}, "/dev/zero line 1: a line longer than"},
      {"endless random bytes first", {"/dev/urandom", one}, "/dev/urandom line 1: "},
  };
  for (const Case& c : cases) expect_refusal(run(c.args, limit), c.part, c.what);
  // Removed at once, as it takes 100 MB on disk.
  std::remove(long_line.c_str());

  // 10,000 small result files: the consensus of all of them, then a fault in the last one.
  const std::string dir = scratch("runs");
  // Clears what a run that was broken off may have left; extra files would change what the pattern
  // below matches.
  std::system(("rm -rf " + quoted(dir) + " && mkdir -p " + quoted(dir)).c_str());
  const std::string run_text = slurp(one);
  for (int f = 1; f <= 10000; ++f) {
    char name[32];
    // Padding to five digits gives r00001.txt to r09999.txt and then r10000.txt, so the pattern
    // r0*.txt takes in the 9,999 good files and leaves out the last one.
    std::snprintf(name, sizeof name, "/r%05d.txt", f);
    put(dir + name,
        f < 10000 ? run_text : run_text.substr(0, run_text.find('\n') + 1) + " Q   2  x5");
  }
  // Changing into the folder lets the pattern expand to bare names of 10 characters, which keeps
  // 9,999 arguments to roughly 110,000 bytes. The limit comes last so that it applies to the
  // command and not to cd.
  const std::string in_dir = "cd " + quoted(dir) + " && " + limit;
  // The pattern goes before the arguments, so the faulty file is read after 9,999 good ones.
  expect_refusal(run({"r10000.txt"}, in_dir, "r0*.txt"), "r10000.txt line 2: ", "10,000 files");
  const Outcome all_good = run({}, in_dir, "r0*.txt");
  EXPECT_EQ(all_good.status, 0) << all_good.err;
  EXPECT_NE(all_good.out.find("\n9999 runs; "), std::string::npos);

  // Runs that would hold more crosspeak fields than one consensus takes are refused after the
  // first file, before the others are opened.
  std::string wide;
  // Each line has 6 characters for the residue and 1000 crosspeak fields of 4 characters with no
  // values. 500 lines make 500,000 fields a run, and 40 runs make the 20,000,000 of the expected
  // message.
  for (int i = 1; i <= 500; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, " A%4d", i);
    wide += head;
    for (int k = 0; k < 1000; ++k) wide += "   1";
    wide += "\n";
  }
  put(dir + "/wide.txt", wide);
  std::vector<std::string> many = {"wide.txt"};
  // Adds 39 names of a file that does not exist. Opening any of them would give a different
  // message, so the expected one shows that the count is checked before that.
  many.resize(40, "never_opened.txt");
  expect_refusal(run(many, in_dir),
                 "40 runs of 500 residues as in wide.txt hold 20000000 crosspeak fields",
                 "too many fields");
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// A shell pattern puts the first result file after --svg; the command refuses, and nothing that
// is a result file or not a picture is ever replaced.
TEST(ConsensusCommand, PictureNeverReplacesAResultFile) {
  // The runs are copied to a scratch folder, because a failure of this test would overwrite one of
  // them.
  const std::string dir = scratch("folder");
  std::system(("rm -rf " + quoted(dir) + " && mkdir -p " + quoted(dir)).c_str());
  const std::vector<std::string> runs = {dir + "/rslt_001.txt", dir + "/rslt_002.txt",
                                         dir + "/rslt_003.txt"};
  for (std::size_t r = 0; r < runs.size(); ++r) put(runs[r], slurp(basic()[r]));
  put(dir + "/notes.svg", "my notes\n");
  // A hard link: another name for the second run's file, with nothing in the name to show it. The
  // command has to compare the files themselves to refuse it.
  std::system(("ln " + quoted(runs[1]) + " " + quoted(dir + "/link.svg")).c_str());
  put(dir + "/old.svg", "<?xml version=\"1.0\"?>\n<svg/>\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* part;
  };
  const Case cases[] = {
      {"a result file after --svg",
       {"--svg", runs[0], runs[1], runs[2]},
       "the name is that of a result file"},
      {"an input under another name", with({"--svg", dir + "/link.svg"}, runs),
       "link.svg: it is the result file "},
      {"a file that is no picture", with({"--svg", dir + "/notes.svg"}, runs),
       "the file exists and is not an SVG picture"},
  };
  for (const Case& c : cases) expect_refusal(run(c.args), c.part, c.what);
  // Compares the copies with the fixtures byte for byte, since a refusal message alone does not
  // prove that nothing was written.
  for (std::size_t r = 0; r < runs.size(); ++r) EXPECT_EQ(slurp(runs[r]), slurp(basic()[r]));
  EXPECT_EQ(slurp(dir + "/notes.svg"), "my notes\n");

  // An older picture is replaced, and no other file is left in the folder.
  const Outcome replaced = run(with({"--svg", dir + "/old.svg"}, runs));
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_TRUE(slurp(dir + "/old.svg").ends_with("</svg>\n"));
  // Uses run only for its shell. The prefix lists the folder into a scratch file outside it and
  // ends in ":", the shell command that does nothing, so the consensus program's name and the
  // redirections that follow belong to ":" and the program is not started.
  const Outcome listing = run({}, "ls " + quoted(dir) + " >" + quoted(scratch("ls")) + "; : ");
  // The list must hold just the six names put there above; a temporary file left from writing the
  // picture would show up here.
  EXPECT_EQ(slurp(scratch("ls")),
            "link.svg\nnotes.svg\nold.svg\nrslt_001.txt\nrslt_002.txt\nrslt_003.txt\n");
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// A prepared folder names the data sets in the picture; result files of another input, or a folder
// whose mapping does not fit, are refused before anything is written.
TEST(ConsensusCommand, PreparedFolderMustFitTheRuns) {
  const std::string fixtures = std::string(XPASSIGN_FIXTURES) + "/";
  const std::string prepared = fixtures + "prepared";
  std::vector<std::string> runs;
  for (int r = 1; r <= 5; ++r)
    runs.push_back(fixtures + "prepared_runs/rslt_00" + std::to_string(r) + ".txt");
  const std::string svg = scratch("named.svg");
  // Removes an older picture, so the names looked for below can only come from this run.
  std::remove(svg.c_str());
  const Outcome named = run(with({"--prepared", prepared, "--svg", svg}, runs));
  EXPECT_EQ(named.status, 0) << named.err;
  // The records' values add columns after the runs' own (the links, the verdict); the table of
  // the runs is unchanged.
  const std::vector<std::string> plain = lines_of(run(with({"--csv"}, runs)).out);
  const std::vector<std::string> weighed =
      lines_of(run(with({"--csv", "--prepared", prepared}, runs)).out);
  // Has to hold before the loop, which uses the same index in both lists.
  ASSERT_EQ(weighed.size(), plain.size());
  EXPECT_EQ(weighed[0], plain[0] + ",agree,links,bad,alternatives,stretch,margin,unrefined,strong");
  for (std::size_t l = 1; l < plain.size(); ++l) {
    // Cuts off the last column, confidence, so its value is not compared: "M,1,12,1.00" would be
    // kept as "M,1,12". The header, by contrast, must keep that column's name and have the new
    // ones after it.
    const std::string kept = plain[l].substr(0, plain[l].rfind(','));
    EXPECT_TRUE(weighed[l].starts_with(kept + ",")) << weighed[l];
  }
  const std::string picture = slurp(svg);
  EXPECT_NE(picture.find(">set 1: hncacb - HNCACB spin systems</text>"), std::string::npos);
  EXPECT_NE(picture.find(">set 2: hnco - HNCO peaks</text>"), std::string::npos);

  // Damaged copies of the folder.
  const std::string copy = scratch("prepared");
  // Copies the prepared folder under a name of its own, runs the shell command `edit` inside the
  // copy and returns its path. The original stays unchanged. The result of the edit is not checked
  // here, but a sed pattern that matches nothing leaves a sound folder, and the case then fails
  // because the command does not refuse it.
  auto variant = [&](const std::string& name, const std::string& edit) {
    const std::string dir = copy + "_" + name;
    std::system(("rm -rf " + quoted(dir) + " && cp -r " + quoted(prepared) + " " + quoted(dir) +
                 " && cd " + quoted(dir) + " && " + edit)
                    .c_str());
    return dir;
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* part;
  };
  const Case cases[] = {
      {"runs of another input", with({"--prepared", prepared}, basic()),
       "do not come from the prepared folder of "},
      {"no such folder", with({"--prepared", copy + "_absent"}, runs), "mapping.tsv: cannot open"},
      {"another residue",
       with({"--prepared",
             variant("code", "sed -i 's/^3\tA\t3\tILE\tI$/3\tA\t3\tLEU\tL/' mapping.tsv")},
            runs),
       "residue 3 is I in "},
      {"fewer records than the mapping names",
       with({"--prepared", variant("records", "sed -i '1s/^5 /3 /' set1.txt")}, runs),
       "record 4 of set 1 is beyond the 3 records of set1.txt"},
      {"records of other values",
       with({"--prepared", variant("values", "sed -i '3s/^8.931 123.221/8.931 125.221/' set1.txt")},
            runs),
       "rslt_001.txt line 2: the result files do not come from this prepared folder: crosspeak 2 "
       "of set 1 shows 123.2 in value column 2, but "},
      {"a crosspeak file missing", with({"--prepared", variant("missing", "rm set2.txt")}, runs),
       "set2.txt: cannot open"},
      {"a damaged mapping",
       with({"--prepared", variant("damaged", "sed -i '5s/hncacb/hncacc/' mapping.tsv")}, runs),
       "mapping.tsv line 5: experiment 'hncacc'"},
  };
  for (const Case& c : cases) expect_refusal(run(c.args), c.part, c.what);
  // The path is quoted and the ending _* is not, so the shell expands it to the copies made by
  // `variant`.
  std::system(("rm -rf " + quoted(copy) + "_*").c_str());
}

}  // namespace
