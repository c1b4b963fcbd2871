/*
 * Turns the command line of the consensus into a request and supplies its usage and help texts.
 * The parser sorts the words into result files, plain switches and options with a value; the
 * values go through one helper, which checks them and fills the matching field. Rules that tie
 * options to each other are tested after the last word, so the options may come in any order. A
 * request that is returned names at least two result files and has a prepared folder wherever an
 * export or a report page is asked for.
 */
#include "consensus_arguments.h"

#include <charconv>
#include <string_view>

#include "cli/arguments.h"
#include "io/fatal.h"

namespace xpassign {

namespace {

// Reads the number with from_chars, which takes a point as decimal sign whatever the locale: "0,8"
// stops at the comma and is refused, "0.8" passes.
double parse_min(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The range is written as a negated "inside" test on purpose: from_chars accepts "nan", and
  // every comparison with it is false, so a test for value < 0 || value > 1 would let it through.
  if (error != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= 1)) {
    throw usage_error("--min wants a number from 0 to 1, not '" + std::string(text) + "'");
  }
  return value;
}

// Zero is accepted and the upper limit is that of int. A fraction such as "2.5" stops at the point
// and is refused; "-1" is read in full and then fails the test for negative values.
int parse_sets(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    throw usage_error("--sets wants a whole number of data sets, not '" + std::string(text) + "'");
  }
  return value;
}

// The value of an option with one: "--min 0.9" or "--min=0.9"; an empty folder or file name is
// refused.
void take_value(ConsensusRequest& request, const std::string& name, const std::string& value) {
  // Checks and hands back the value in one step. The return type is deduced as a string, not a
  // reference, so the field gets a copy of its own.
  const auto named = [&](const char* what) {
    if (value.empty()) throw usage_error(name + " needs " + what);
    return value;
  };
  // At most one of these tests matches. A name missing here would be dropped without a message, so
  // the names must agree with the list in parse_arguments().
  if (name == "--min") request.min_freq = parse_min(value);
  if (name == "--sets") request.sets = parse_sets(value);
  if (name == "--export") request.export_dir = named("a folder");
  if (name == "--prepared") request.prepared = named("a folder");
  if (name == "--svg") request.svg_file = named("a file name");
  if (name == "--html") request.html_file = named("a file name");
}

}  // namespace

ConsensusRequest parse_arguments(std::span<const std::string> args) {
  ConsensusRequest request;
  ArgumentCursor cursor{args};
  for (Argument arg; cursor.next(arg);) {
    if (!arg.option) {
      // The order of the files is kept, and a file named twice is stored and counted twice.
      request.files.push_back(arg.word);
    } else if (arg.word == "--csv") {
      // Switches are compared as the whole word, while options with a value are compared by name,
      // so that "--min=0.9" is still known as --min.
      request.csv = true;
    } else if (arg.word == "--all") {
      request.all = true;
    } else if (arg.name == "--min" || arg.name == "--svg" || arg.name == "--sets" ||
               arg.name == "--prepared" || arg.name == "--export" || arg.name == "--html") {
      std::string value;
      // The cursor serves both spellings, the value after '=' and the value as the next word, and
      // takes that word away so it is not mistaken for a result file.
      if (!cursor.value(arg, value)) throw usage_error(arg.name + " needs a value");
      take_value(request, arg.name, value);
    } else {
      throw usage_error("unknown option " + arg.word);
    }
  }
  // A field that was never set counts as false here. Since take_value() refuses empty names, a
  // field that is set holds a usable one.
  if (request.export_dir && !request.prepared) throw usage_error("--export needs --prepared DIR");
  if (request.html_file && !request.prepared) throw usage_error("--html needs --prepared DIR");
  // Together with the test for --export above, this means that --all needs --prepared as well.
  if (request.all && !request.export_dir) throw usage_error("--all belongs to --export");
  // With one file there is nothing to compare. The message tells the count, which helps when an
  // option has swallowed a file name: "--svg a.txt b.txt" leaves 1.
  if (request.files.size() < 2) {
    throw usage_error("give two or more result files (" + std::to_string(request.files.size()) +
                      " given)");
  }
  return request;
}

// Has no newline at its end; help_text() adds the line break itself.
const char* usage_line() {
  return "usage: xpassign-consensus [--min F] [--csv] [--svg FILE] [--sets N] [--prepared DIR] "
         "[--html FILE] "
         "[--export OUT [--all]] RESULT...";
}

// The usage line comes first, followed by a blank line. The default of --min told here is a copy
// in words; the value in use is the one ConsensusRequest starts with.
std::string help_text() {
  return std::string(usage_line()) +
         "\n"
         "\n"
         "Compares the result files of two or more independent runs of one program run. For\n"
         "every residue and data set it shows the crosspeak given most often (a conflict mark\n"
         "counts as the same crosspeak; 0, no crosspeak, is a possible answer; ties go to the\n"
         "smallest number), the fraction of the runs that gave it (freq), and in how many of\n"
         "those runs it was marked conflicting; last, the residue's confidence: the fraction of\n"
         "the runs that gave it the consensus crosspeak in every data set at once. Then, per data\n"
         "set, how many residues are strong and how many crosspeaks are the consensus of more\n"
         "than one residue.\n"
         "\n"
         "  --min F     strong: the crosspeak is not 0 and freq is at least F (0 to 1, default "
         "0.8)\n"
         "  --csv       the table as comma-separated values with a header row, without the "
         "summary\n"
         "  --svg FILE  also draw the consensus frequencies into the SVG picture FILE\n"
         "  --html FILE with --prepared: also write the report page FILE (one self-contained\n"
         "              page: the sequence coloured by confidence, strip plots of the links,\n"
         "              per residue its shifts, the second-best answer and conflicts)\n"
         "  --sets N    the number of data sets, when the lines cannot tell it\n"
         "  --prepared DIR\n"
         "              the folder the runs' input was prepared in: the result files must fit its\n"
         "              residues, data sets and records; the picture names the data sets by\n"
         "              their experiments. The records' values (and the refinement's margins\n"
         "              beside refined result files) then weigh each residue: confidence is\n"
         "              the calibrated share of such residues that is right, columns agree,\n"
         "              links, bad, alternatives, stretch, margin, unrefined and strong follow,\n"
         "              and a cell is strong only where the data decide the residue\n"
         "              (docs/confidence.md)\n"
         "  --export OUT\n"
         "              with --prepared: write the consensus assignment into the new folder OUT:\n"
         "              assigned.nef (shift list and the input's peak lists, assigned),\n"
         "              assigned.str (NMR-STAR 3.1 shift list), sparky/EXPERIMENT.list (the\n"
         "              input's lists with their Assignment column), assignments.tsv; shifts are\n"
         "              the mean of the assigned peaks' original positions\n"
         "  --all       export every consensus assignment, not the strong ones alone\n"
         "  -h, --help  this text\n"
         "  --version   the version of the program\n"
         "\n"
         "The layout is read from the lines: a line has 6 + sets x (4 + 8 x values) characters.\n"
         "Of the layouts that give the length of the first line, the one is taken under which\n"
         "every line of every file parses: residue number and crosspeaks integers, values reals\n"
         "with one decimal (or asterisks, or not-a-number and infinity). If more than one layout\n"
         "fits, the command stops and asks for --sets. Spare-crosspeak lines (code Z, number 999)\n"
         "are checked but not counted. All files must hold the same residues.\n"
         "\n"
         "Exit status: 0 on success; 2 for a wrong command line, or for result files that cannot\n"
         "be read, are malformed or do not match (the message names the first such file and "
         "line).\n";
}

}  // namespace xpassign
