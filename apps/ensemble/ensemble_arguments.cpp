/*
 * Reads the command line of the ensemble into a request. The main loop handles file names and the
 * two switches itself and hands the remaining options to a helper, which takes the value from the
 * shared cursor, checks its range and stores it; a name the helper does not know is reported by
 * the loop. Once the words are used up, the loop's results are tested together: exactly one
 * answers file, a number of runs, and no printing of jobs over several rounds.
 */
#include "ensemble_arguments.h"

#include <charconv>
#include <vector>

#include "cli/arguments.h"
#include "io/fatal.h"

namespace xpassign {

namespace {

// The type is named at each call so that the field decides the width: from the limits 1 and 99999
// the compiler would deduce int, not the 64 bits of the runs.
template <typename T>
T parse_number(const std::string& name, const std::string& text, T low, T high,
               const char* wanted) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The error code covers text that is no number or does not fit T, the end test covers trailing
  // characters ("10x"), and the last two tests cover the range. For --runs, "0" parses but lies
  // below 1.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw usage_error(name + " wants " + wanted + ", not '" + text + "'");
  return value;
}

// The value of the option just read, given as "--name value" or "--name=value".
std::string option_value(ArgumentCursor& cursor, const Argument& arg) {
  std::string value;
  // An option at the very end of the line has no word left to take and is refused here.
  if (!cursor.value(arg, value)) throw usage_error(arg.name + " needs a value");
  return value;
}

// An option with a value; false for a name that is none of them.
bool take_option(EnsembleRequest& o, ArgumentCursor& cursor, const Argument& arg) {
  // The name is compared rather than the word, so both spellings of an option reach the same
  // branch.
  const std::string& name = arg.name;
  if (name == "--runs") {
    o.runs = parse_number<std::int64_t>(name, option_value(cursor, arg), 1, 99999,
                                        "a number of runs, 1 to 99999");
  } else if (name == "--jobs") {
    o.jobs =
        parse_number<int>(name, option_value(cursor, arg), 1, 4096, "a number of jobs, 1 to 4096");
  } else if (name == "--seed") {
    // The limits are those of the type, so a seed that is too large, such as 2147483648, is
    // already refused by from_chars. Negative seeds are allowed.
    o.seed = parse_number<std::int32_t>(name, option_value(cursor, arg), INT32_MIN, INT32_MAX,
                                        "a whole number of at most 32 bits");
  } else if (name == "--rounds") {
    o.rounds =
        parse_number<int>(name, option_value(cursor, arg), 1, 100, "a number of rounds, 1 to 100");
  } else if (name == "--out") {
    o.out = option_value(cursor, arg);
    // "--out=" does give a value, but an empty one, which would otherwise stand for a folder
    // without a name.
    if (o.out.empty()) throw usage_error("--out needs a folder name");
  } else {
    // Nothing has been taken from the cursor at this point, so the caller can still report the
    // word.
    return false;
  }
  return true;
}

}  // namespace

EnsembleRequest parse_arguments(std::span<const std::string> args) {
  EnsembleRequest o;
  std::vector<std::string> files;
  ArgumentCursor cursor{args};
  for (Argument arg; cursor.next(arg);) {
    if (!arg.option) {
      files.push_back(arg.word);
    } else if (arg.word == "--print-jobs") {
      o.print_jobs = true;
    } else if (arg.word == "--no-refine") {
      // Refining is on unless this switch is given.
      o.refine = false;
    } else if (!take_option(o, cursor, arg)) {
      throw usage_error("unknown option " + arg.word);
    }
  }
  // The count in the message shows whether the file was forgotten (0) or a stray word was taken
  // for a second one (2).
  if (files.size() != 1) {
    throw usage_error("give one answers file (" + std::to_string(files.size()) + " given)");
  }
  // Zero means that --runs was not given: take_option() accepts nothing below 1, so a user cannot
  // set it to 0.
  if (o.runs == 0) throw usage_error("give the number of runs with --runs N");
  // An explicit "--rounds 1" is fine with --print-jobs, since a single round has no later one
  // waiting for its consensus.
  if (o.print_jobs && o.rounds > 1)
    throw usage_error(
        "--print-jobs prints the runs of one round; rounds need the consensus between them");
  o.answers = files.front();
  return o;
}

// Only --runs and ANSWERS stand outside brackets, matching the two things parse_arguments()
// insists on.
const char* usage_line() {
  return "usage: xpassign-ensemble --runs N [--jobs J] [--seed S] [--out DIR] [--print-jobs] "
         "[--rounds K] [--no-refine] ANSWERS";
}

// The ranges named in this text repeat the limits in take_option(), so both have to change
// together.
std::string help_text() {
  return std::string(usage_line()) +
         "\n"
         "\n"
         "Performs N program runs of xpassign on the dialogue answers in ANSWERS, J at a time,\n"
         "each in its own folder DIR/run-NNN with copies of the input files (named as the\n"
         "answers name them, relative to the folder of ANSWERS) and the answers' seed replaced\n"
         "by a seed of its own; then writes the consensus of all their result files to\n"
         "DIR/consensus.txt, .csv and .svg (refined first in a folder xpassign-prepare\n"
         "wrote, see --no-refine).\n"
         "\n"
         "  --runs N       N program runs (1 to 99999), each doing every run the answers ask\n"
         "                 for: answers asking for 10 runs with --runs 4 give 40 result files\n"
         "  --jobs J       runs at a time (default: one per available core)\n"
         "  --seed S       base of the runs' seeds (default: the answers' seed, or the clock\n"
         "                 when that is 0); the same S gives the same runs whatever J\n"
         "  --out DIR      folder of the runs and the consensus (default: ensemble)\n"
         "  --print-jobs   prepare the run folders and print one shell command line per run,\n"
         "                 for GNU parallel or a job array; DIR/consensus.sh then makes the\n"
         "                 consensus\n"
         "  --rounds K     K rounds of N runs: each round after the first gets the crosspeaks\n"
         "                 that at least 4 in 5 runs of the round before agree on in advance,\n"
         "                 in DIR/round-1 .. DIR/round-K (default 1)\n"
         "  --no-refine    take the consensus of the runs themselves; by default, in a folder\n"
         "                 xpassign-prepare wrote, the runs are refined first (xpassign-refine)\n"
         "                 and the consensus reads DIR/refined (DIR/round-K/refined)\n"
         "  --help         this text\n"
         "  --version      the version\n"
         "\n"
         "xpassign and xpassign-consensus are taken from this program's folder, else from PATH.\n"
         "Exit status: 0 when every run succeeded, 1 when a run or the consensus failed, 2 for a\n"
         "wrong command line or answers, 128 + the signal number when interrupted.\n";
}

}  // namespace xpassign
