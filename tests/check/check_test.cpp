// xpassign-check on small sets of answers and files: each warning, a clean set, and the failures,
// which must be the program's own error line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "xpassign_version.h"

namespace xpassign::testing {
namespace {

using Files = std::map<std::string, std::string>;

// Runs xpassign-check on a small folder of input files and compares its standard output, error
// output and exit status with exact texts. A case starts from clean_files, lays its own files over
// them through check_in, and edits the answers with answers_with, so it differs from the clean set
// only in what it names. The expected warnings count on the ten residues of this sequence and on
// the line order of the clean answers; a change to either shifts residue and line numbers in many
// cases. Exit status 0 stands for no warnings, 1 for warnings, 2 for input that cannot be read or
// a wrong command line.
const char* const kSequence = "MQIFVKTLTG\n";  // M1 Q2 I3 F4 V5 K6 T7 L8 T9 G10

// The clean set; a case replaces some of the files or the answers. A comma between two values
// with decimal points is an ordinary separator.
Files clean_files() {
  return {{"seq.txt", kSequence},
          {"p1.txt", "3 1\n8.1 0.1 1 MQIF\n8.2 0.1 1 VKT\n8.3 0.1 1 LTG\n"},
          {"p2.txt", "2 1\n8.1 0.1 1 MQIFV\n8.3 0.1 2 KTLG\n"},
          {"conn.txt", "1\n1 2 1 1 0\n"},
          {"answers.txt",
           "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n5\n0.1 5.0\n0.1,5.0\n0.1 3.0\n0.1 3.0\n"
           "10 100\n2\nrslt_\nmisc.txt\n"}};
}

// The clean answers with the first `from` of each pair replaced by its `to`.
std::string answers_with(std::initializer_list<std::pair<std::string, std::string>> changes) {
  // The map is a temporary, so the text is copied out of it before it goes at the end of the
  // statement.
  std::string answers = clean_files()["answers.txt"];
  // Changes apply in order, each to the text the earlier ones left, and only at the first match. A
  // `from` that is not found makes replace throw std::out_of_range, so a misspelt one fails the
  // test instead of leaving the answers clean. To reach the second of two equal lines, `from` has
  // to span both, as "0.1 3.0\n0.1 3.0" does.
  for (const auto& [from, to] : changes) answers.replace(answers.find(from), from.size(), to);
  return answers;
}

// The name becomes part of the scratch folder's name, so cases that must not share a folder need
// different names. The empty second argument is the text for standard input; the answers come from
// the file named in args.
ProgramRun check_in(const std::string& name, const Files& changes, const std::string& args) {
  Files files = clean_files();
  // A name already in the clean set is replaced, a new one is added, as rslt_001.txt is in one
  // case.
  for (const auto& [file, content] : changes) files[file] = content;
  return run_program_in(scratch_folder("check_" + name), "", files, XPASSIGN_CHECK_EXE, args);
}

// A crosspeak file of n records, each one residue's worth.
std::string many_crosspeaks(int n) {
  // The label holds the whole sequence, so no record draws a warning about its types, whatever n
  // is.
  std::string text = std::to_string(n) + " 1\n";
  for (int k = 0; k < n; ++k) text += "8.1 0.1 1 MQIFVKTLTG\n";
  return text;
}

// The last line gets its line feed too, as the program prints it; an empty list gives an empty
// text.
std::string lines(const std::vector<std::string>& all) {
  std::string joined;
  for (const std::string& line : all) joined += line + "\n";
  return joined;
}

TEST(Check, EveryWarningOnItsLine) {
  struct Case {
    std::string name;
    Files changes;
    // Full lines in the order they are printed; an empty list means a clean run.
    std::vector<std::string> warnings;
  } cases[] = {
      {"clean", {}, {}},
      {"fasta",
       {{"seq.txt", ">sp|P0CG48|UBQ_HUMAN Ubiquitin\nMQIFVKTLTG\n"}},
       {"seq.txt: the sequence starts with '>', as a FASTA header does: every character of the "
        "header line is read as a residue code"}},
      {"three_letter",
       {{"seq.txt", "MET GLN ILE PHE VAL\nLYS THR LEU THR GLY\n"}},
       {"seq.txt: the sequence reads as three-letter codes ('METGLNILE'...); each letter is read "
        "as one residue, 30 in all"}},
      {"lower_case",
       {{"seq.txt", "MQIFVKTLTg\n"}},
       {"seq.txt: 1 of the 10 residue codes is lower case, and a lower-case code matches only "
        "lower-case label "
        "characters"}},
      {"not_a_letter",
       {{"seq.txt", "1 MQIFVKTLTG\n"}},
       {"seq.txt: residue 1 has the code '1', which is not a letter"}},
      {"type_differs",
       {{"p1.txt", "3 1\n8.1 0.1 1 G3\n8.2 0.1 1 VKT\n8.3 0.1 1 LT7\n"}},
       {"p1.txt: crosspeak 1 (label 'G3'): it is given in advance to residue 3, whose code 'I' "
        "the label does not hold"}},
      {"beyond_the_sequence",
       {{"p1.txt", "3 1\n8.1 0.1 1 M12\n8.2 0.1 1 V0K\n8.3 0.1 1 LTG123456\n"}},
       {"p1.txt: crosspeak 1 (label 'M12'): residue 12 is beyond the sequence of 10 residues; the "
        "number is ignored",
        "p1.txt: crosspeak 2 (label 'V0K'): residue 0 does not exist; the number is ignored",
        "p1.txt: crosspeak 3 (label 'LTG123456'): the number '123456' is read as residue 1234 (its "
        "first four digits)",
        "p1.txt: crosspeak 3 (label 'LTG123456'): residue 1234 is beyond the sequence of 10 "
        "residues; the number is ignored"}},
      {"one_residue_twice",
       {{"p2.txt", "2 1\n8.1 0.1 1 MQIFV5\n8.3 0.1 2 KTLGV5V5\n"}},
       {"p2.txt: residue 5 is given crosspeaks 1 and 2 in advance; it holds only 2"}},
      {"never_assigned",
       {{"p1.txt", "4 1\n8.1 0.1 1 W\n8.2 0.1 0 VKT\n8.3 0.1 1 LTG10\n8.4 0.1 1 G\n"}},
       {"p1.txt: crosspeak 1 (label 'W'): no residue of the sequence has a code of its label; it "
        "is never assigned",
        "p1.txt: crosspeak 2 (label 'VKT'): its use limit is 0; it is never assigned",
        "p1.txt: crosspeak 4 (label 'G'): every residue of its types holds a crosspeak given in "
        "advance; it is never assigned"}},
      {"label_shown_escaped",
       {{"p1.txt", "3 1\n8.1 0.1 1 MQIF\n8.2 0.1 1 VKT\n8.3 0.1 1 \x1b[W\n"}},
       {"p1.txt: crosspeak 3 (label '\\x1b[W'): no residue of the sequence has a code of its "
        "label; it is never assigned"}},
      {"decimal_comma",
       {{"answers.txt", answers_with({{"0.1 3.0\n0.1 3.0", "0,1 3\n\n0,5  3,0"}})}},
       {"answers.txt line 9: '0,1 3' gives w3 from 0 to 1: a comma separates two values; "
        "decimals are written with a point",
        "answers.txt line 11: '0,5  3,0' gives w4 from 0 to 5: a comma separates two values; "
        "decimals are written with a point"}},
      {"same_file_twice",
       {{"answers.txt", answers_with({{"p2.txt", "./p1.txt"}})}},
       {"answers.txt: the crosspeak file of data set 2 is the crosspeak file of data set 1 too, "
        "'./p1.txt'"}},
      {"connection_table_is_a_crosspeak_file",
       {{"answers.txt", answers_with({{"conn.txt", "p2.txt"}})}, {"p2.txt", "0 1\n"}},
       {"answers.txt: the connection table 'p2.txt' is the crosspeak file of data set 2"}},
      {"output_replaces_input",
       {{"answers.txt", answers_with({{"p2.txt", "rslt_001.txt"}, {"misc.txt", "seq.txt"}})},
        {"rslt_001.txt", "2 1\n8.1 0.1 1 MQIFV\n8.3 0.1 2 KTLG\n"}},
       {"answers.txt: the run log 'seq.txt' would replace the sequence file",
        "answers.txt: the result file of run 1 'rslt_001.txt' would replace the crosspeak file of "
        "data set 2"}},
      {"no_run_no_step",
       {{"answers.txt", answers_with({{"10 100\n2\n", "0 100\n0\n"}})}},
       {"answers.txt: 0 runs: no run takes place",
        "answers.txt: 0 steps: every run keeps the crosspeaks given in advance and nothing "
        "else"}},
      {"crosspeak_numbers_fit", {{"p1.txt", many_crosspeaks(999)}}, {}},
      {"crosspeak_numbers_too_wide",
       {{"p1.txt", many_crosspeaks(1000)}},
       {"p1.txt: 1000 crosspeaks; a result file numbers at most 999 per data set (a conflicting "
        "crosspeak from 1000, -1000, and any from 10000 are written ****, and no consensus can "
        "read the runs)"}},
      {"no_attempt",
       {{"answers.txt", answers_with({{"10 100", "10 1"}})}},
       {"answers.txt: 1 attempts a step for 2 data sets: a step makes an attempt on each data set "
        "only for every full 2, so no attempt is made"}},
  };
  for (const Case& c : cases) {
    const ProgramRun run = check_in(c.name, c.changes, "answers.txt");
    // The closing line counts the warnings, with the singular for exactly one.
    const std::string summary = c.warnings.empty()
                                    ? "xpassign-check: no warnings"
                                    : "xpassign-check: " + std::to_string(c.warnings.size()) +
                                          (c.warnings.size() == 1 ? " warning" : " warnings");
    std::vector<std::string> expected = c.warnings;
    expected.push_back(summary);
    // Comparing the whole output also catches a warning too many or one out of order.
    EXPECT_EQ(run.out, lines(expected)) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.status, c.warnings.empty() ? 0 : 1) << c.name;
  }
}

// Without an argument the answers are read from standard input, and the warning names that source.
// An answers.txt with the same text lies in the folder, so the words "standard input" show which
// of the two was read.
TEST(Check, ReadsWithoutWritingAndFromStandardInput) {
  const auto folder = scratch_folder("check_stdin");
  Files files = clean_files();
  files["answers.txt"] = answers_with({{"0.1 3.0\n0.1 3.0", "0,1 3\n0.1 3.0"}});
  const ProgramRun run =
      run_program_in(folder, files["answers.txt"], files, XPASSIGN_CHECK_EXE, "");
  EXPECT_EQ(run.out,
            "standard input line 9: '0,1 3' gives w3 from 0 to 1: a comma separates two values; "
            "decimals are written with a point\nxpassign-check: 1 warning\n");
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> left;
  // Result files or a run log would show up here beside the five input files.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    left.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no fixed order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{"answers.txt", "conn.txt", "p1.txt", "p2.txt", "seq.txt"}));
}

// Input the program cannot read: the check stops with exactly the program's line.
TEST(Check, FailuresAreTheProgramsOwnLine) {
  // The expected error text is not written here: it is taken from a run of the program itself on
  // the same files.
  struct Case {
    std::string name;
    Files changes;
  } cases[] = {
      {"missing_file", {{"answers.txt", answers_with({{"p2.txt", "p3.txt"}})}}},
      {"answers_end", {{"answers.txt", "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n5\n0.1 5.0\n"}}},
      {"bad_number", {{"p1.txt", "3 1\n8.1 0.1 1 MQIF\n8.2 O.1 1 VKT\n8.3 0.1 1 LTG\n"}}},
      {"bad_connection", {{"conn.txt", "1\n1 3 1 1 0\n"}}},
  };
  for (const Case& c : cases) {
    const ProgramRun check = check_in(c.name, c.changes, "answers.txt");
    Files files = clean_files();
    for (const auto& [file, content] : c.changes) files[file] = content;
    // The program gets its answers on standard input and a folder of its own, apart from the one
    // the check used.
    const ProgramRun program =
        run_program_in(scratch_folder("check_program_" + c.name), files["answers.txt"], files);
    // Makes sure the program did fail; two runs without an error would otherwise agree on an empty
    // text.
    EXPECT_EQ(program.status, 255) << c.name;
    EXPECT_EQ(check.status, 2) << c.name;
    EXPECT_EQ(check.out, "") << c.name;
    EXPECT_EQ(check.err, program.err) << c.name;
  }
}

// A file that cannot be opened gives a line that starts with "xpassign:", while mistakes in the
// arguments carry the check's own name and a usage line. The single quotes around the option with
// the control byte are not part of it, as the expected message shows, and the byte is printed as
// \x01.
TEST(Check, CommandLine) {
  struct Case {
    std::string args;
    int status;
    std::string out, err;
  } cases[] = {
      {"--version", 0, std::string("xpassign-check ") + XPASSIGN_VERSION + "\n", ""},
      {"a.txt b.txt", 2, "",
       "xpassign-check: give one answers file\nusage: xpassign-check [ANSWERS]\n"},
      {"'--\x01'", 2, "",
       "xpassign-check: unknown option --\\x01\nusage: xpassign-check [ANSWERS]\n"},
      {"--quiet", 2, "",
       "xpassign-check: unknown option --quiet\nusage: xpassign-check [ANSWERS]\n"},
      {"nothere.txt", 2, "",
       "xpassign: error opening file 'nothere.txt': No such file or directory\n"},
      {".", 2, "", "xpassign: error opening file '.': Is a directory\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = check_in("command_line", {}, c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.out, c.out) << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
  }
  const ProgramRun help = check_in("help", {}, "--help");
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 looks at the start of the text only, so the rest of the help may change
  // freely.
  EXPECT_EQ(help.out.rfind("usage: xpassign-check [ANSWERS]\n", 0), 0u);
}

}  // namespace
}  // namespace xpassign::testing
