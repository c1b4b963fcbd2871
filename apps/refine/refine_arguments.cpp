/*
 * Turns the argument words into a RefineRequest and holds the usage and help texts.
 * parse_arguments() walks the words once, collecting operands aside while options write straight
 * into the request, with the two number parsers checking numeric values. Every refusal is a thrown
 * usage_error(), so a returned request has a folder and numbers within range; whether the files
 * exist is not checked here.
 */
#include "refine_arguments.h"

#include <charconv>
#include <string_view>

#include "cli/arguments.h"
#include "io/fatal.h"

namespace xpassign {

namespace {

// The whole text must be the number: from_chars stops at the x of "12x", so end falls short and
// the word is refused. Empty text and values too large for T come back as errors. With an unsigned
// T a minus sign is not accepted either, so "--seed -1" fails instead of wrapping round.
template <typename T>
T parse_count(const std::string& name, std::string_view text, T low) {
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low)
    throw usage_error(name + " wants a whole number of at least " + std::to_string(low) +
                      ", not '" + std::string(text) + "'");
  return value;
}

double parse_temperature(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Written as a negated range test so that NaN, which from_chars can read from "nan", is refused
  // too; value <= 0 || value > 100 would let it through.
  if (error != std::errc() || end != text.data() + text.size() || !(value > 0 && value <= 100))
    throw usage_error("--temperature wants a number above 0 and at most 100, not '" +
                      std::string(text) + "'");
  return value;
}

}  // namespace

RefineRequest parse_arguments(std::span<const std::string> args) {
  RefineRequest request;
  ArgumentCursor cursor{args};
  std::vector<std::string> operands;
  for (Argument arg; cursor.next(arg);) {
    if (!arg.option) {
      operands.push_back(arg.word);
      continue;
    }
    // Handled before a value is asked for, so a word after --score is left to be read as an
    // argument of its own.
    if (arg.word == "--score") {
      request.score_only = true;
      continue;
    }
    // Names are checked before the value is fetched, so an unknown last option is reported as
    // unknown and not as lacking a value.
    if (arg.name != "--out" && arg.name != "--seed" && arg.name != "--attempts" &&
        arg.name != "--temperature")
      throw usage_error("unknown option " + arg.word);
    std::string value;
    if (!cursor.value(arg, value)) throw usage_error(arg.name + " needs a value");
    if (arg.name == "--out") {
      // An empty out_dir in the request means the default folder, so an explicit empty value must
      // be refused here or it would silently select FOLDER/refined.
      if (value.empty()) throw usage_error("--out needs a folder");
      request.out_dir = value;
    }
    if (arg.name == "--seed") request.seed = parse_count<std::uint64_t>(arg.name, value, 0);
    // The lower limit of 1 keeps 0, the field's initial value, for an option that was not given. A
    // repeated option overwrites the earlier one.
    if (arg.name == "--attempts") request.attempts = parse_count<std::int64_t>(arg.name, value, 1);
    if (arg.name == "--temperature") request.temperature = parse_temperature(value);
  }
  if (operands.empty()) throw usage_error("give the prepared folder");
  // Operands count by their order alone, wherever options stand between them: "prep --seed 3
  // a.txt" gives folder prep and the single result a.txt. With one operand, results stays empty
  // and main() fills in the runs.
  request.folder = operands.front();
  request.results.assign(operands.begin() + 1, operands.end());
  return request;
}

const char* usage_line() {
  return "usage: xpassign-refine [--out DIR] [--seed N] [--attempts N] [--temperature T] "
         "[--score]\n"
         "                       FOLDER [RESULT...]";
}

std::string help_text() {
  // The defaults quoted for --seed and --temperature repeat the initial values in RefineRequest,
  // and exit status 2 repeats the one main() puts in its Program, so they must be changed
  // together.
  return std::string(usage_line()) +
         "\n"
         "\n"
         "Searches the runs' assignments of a prepared folder again under a likelihood that tells\n"
         "near from far: how well each linked pair of carbons agrees against the scatter the\n"
         "folder's tolerances give, how well each record's carbons fit its residue's type, with\n"
         "missing and stray peaks allowed for. One search starts from each result file; segments\n"
         "and records are swapped and slid as well as single residues moved. Each search's end is\n"
         "written as a result file of the input's name into DIR, for xpassign-consensus, and\n"
         "DIR/refinement.tsv gives per residue the likelihood margin of the best alternative\n"
         "(docs/refinement.md). A folder made with --layout split is passed through: nothing is\n"
         "written.\n"
         "\n"
         "  FOLDER        the folder xpassign-prepare wrote (answers.txt names its files)\n"
         "  RESULT...     the runs' result files (default: the runs answers.txt names, in FOLDER)\n"
         "  --out DIR     where the refined files go (default FOLDER/refined)\n"
         "  --seed N      seed of the searches (default 1); the same seed gives the same bytes\n"
         "  --attempts N  moves tried per search (default 4000 for every residue)\n"
         "  --temperature T\n"
         "                of the walks whose ends are written (default 1.5; 1 samples the\n"
         "                likelihood itself, higher spreads the samples wider)\n"
         "  --score       only print the log-likelihood ratio of each result file as it is\n"
         "  -h, --help    this text\n"
         "  --version     the version of the program\n"
         "\n"
         "Exit status: 0 on success (also when the folder is passed through); 2 for a wrong\n"
         "command line or files that cannot be read or written.\n";
}

}  // namespace xpassign
