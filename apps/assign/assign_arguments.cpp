/*
 * Splits one command line between two programs. The parser walks the words once, turns the job's
 * own options into fields of the request, and collects the words it does not know in their
 * original order. Those words, with an output folder derived from the job's folder, then go
 * through the prepare parser, whose result is stored in the same request. So a misspelt option is
 * refused by that second parser, not here. The usage and help texts are plain strings, kept beside
 * the options they describe.
 */
#include "assign_arguments.h"

#include <charconv>
#include <vector>

#include "cli/arguments.h"
#include "io/fatal.h"
#include "prepare_arguments.h"

namespace xpassign::assign_job {

namespace {

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "12x" leaves end before the last character and is refused. Empty text, a leading blank or plus
// sign, and a value too large for int are refused as well. With low 2 and high 9999, "1" parses
// but fails the range test. Both limits are themselves allowed.
int number(const std::string& name, const std::string& text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw usage_error(name + ": expected a whole number from " + std::to_string(low) + " to " +
                      std::to_string(high) + ", not '" + text + "'");
  return value;
}

}  // namespace

// Stands alone as the text for a wrong command line and is also the tail of the help, so it must
// end with a newline.
const char* usage_text() {
  return "usage: xpassign-assign --out DIR (--nef FILE | --star FILE | --sequence FILE --peaks "
         "EXP=FILE ...)\n"
         "                       [--jobs J] [--seed S] [--runs N] [--steps N] [--attempts N] "
         "[--quick] [--no-refine] [--resume]\n"
         "                       [xpassign-prepare options: --chain --tol --label-z "
         "--keep-assignments --layout]\n";
}

namespace {

// The limits and choices told here are set in parse_arguments() and must be changed together with
// it.
const char* help_body() {
  return "xpassign-assign: from peak lists to assigned shifts in one folder\n"
         "\n"
         "Prepares the peak lists (as xpassign-prepare), does the recommended program runs of\n"
         "xpassign on every core, refines them, forms their consensus and exports it (as\n"
         "xpassign-consensus --export), all into DIR:\n"
         "  DIR/prepared/       the prepared folder, report.txt with the warnings and tolerances\n"
         "  DIR/runs/run-NNN/   one folder per program run (one run of the search each)\n"
         "  DIR/runs/refined/   the runs refined under the likelihood of their links\n"
         "  DIR/consensus.txt   the consensus table (also .csv and .svg)\n"
         "  DIR/assigned/       assigned.nef, assigned.str, sparky/, assignments.tsv\n"
         "  DIR/report.html     the page to check the assignment by eye\n"
         "  DIR/summary.txt     the closing summary, as printed\n"
         "\n"
         "  --out DIR       the job's folder: new or empty (or an earlier job with --resume)\n"
         "  --nef, --star, --sequence, --peaks, --chain, --tol, --label-z, --keep-assignments,\n"
         "  --layout        the peak lists and choices, as xpassign-prepare takes them\n"
         "  --jobs J        program runs at a time (default: one per core this process may use)\n"
         "  --seed S        base of the runs' seeds (default: the recipe's seed, 12345); the same\n"
         "                  inputs and S give the same files whatever J\n"
         "  --runs N        program runs (default: the recipe's 10)\n"
         "  --steps N       steps per run (default: the recipe's)\n"
         "  --attempts N    attempts per step (default: the recipe's, scaled to the protein);\n"
         "                  more attempts make longer runs, which agree more often\n"
         "  --no-refine     the consensus of the runs themselves; by default the runs are\n"
         "                  refined first under the likelihood of their links (DIR/runs/refined)\n"
         "  --quick         a first look: 8 runs of a fifth of the recipe's attempts\n"
         "  --resume        continue an interrupted job in DIR: the runs that finished are kept,\n"
         "                  the others done again; give the same inputs and options\n"
         "  --help, --version\n"
         "\n"
         "Exit status: 0; 1 when a run failed (the consensus covers the others); 2 for a wrong\n"
         "command line or input; 128 + the signal number when interrupted.\n";
}

}  // namespace

// The body ends with a newline, so the one added here leaves a blank line before the usage. The
// std::string is needed because two C strings cannot be joined with +.
std::string help_text() {
  return std::string(help_body()) + "\n" + usage_text();
}

// Takes this program's own options; the others go to xpassign-prepare's parser.
AssignRequest parse_arguments(std::span<const std::string> args) {
  AssignRequest r;
  std::vector<std::string> rest;
  ArgumentCursor cursor{args};
  for (Argument arg; cursor.next(arg);) {
    // A word without an option name still needs something to compare and to show in messages, so
    // the word itself is used.
    const std::string& a = arg.name.empty() ? arg.word : arg.name;
    // Called only in the branches of options that take a value, because it moves the cursor past
    // that value.
    auto value = [&]() {
      std::string v;
      if (!cursor.value(arg, v)) throw usage_error(a + ": a value must follow");
      return v;
    };
    if (a == "--out") {
      r.out = value();
      if (r.out.empty()) throw usage_error("--out needs a folder name");
    } else if (a == "--jobs") {
      r.jobs = number(a, value(), 1, 4096);
    } else if (a == "--seed") {
      r.seed = number(a, value(), 1, 2147483645);
    } else if (a == "--runs") {
      // At least 2, since xpassign-consensus also refuses fewer than two result files.
      r.runs = number(a, value(), 2, 9999);
    } else if (a == "--steps") {
      r.steps = number(a, value(), 1, 1000000);
    } else if (a == "--attempts") {
      r.attempts = number(a, value(), 1, 100000000);
    } else if (a == "--no-refine") {
      r.refine = false;
    } else if (a == "--quick") {
      r.quick = true;
    } else if (a == "--resume") {
      r.resume = true;
    } else {
      // The value of such an option arrives as a word of its own on the next turn and lands right
      // behind it.
      rest.push_back(arg.word);
    }
  }
  if (r.out.empty()) throw usage_error("--out DIR is required");
  // The prepare parser demands an --out, and the user's own was taken above. With --out job it
  // gets job/prepared.
  rest.push_back("--out");
  rest.push_back(r.out + "/prepared");
  r.prepare = prepare::parse_arguments(rest);
  return r;
}

}  // namespace xpassign::assign_job
