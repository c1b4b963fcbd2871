/*
 * Runs the consensus command from its argument list to its exit status. The arguments become a set
 * of options, and then either the help or version text is chosen or the result files are loaded,
 * merged into a consensus and formatted. The report is built whole before anything goes to
 * standard output. Failures at any stage are thrown as ConsensusError and end in one handler,
 * which prints the message and gives status 2.
 */
#include "command.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "consensus.h"
#include "consensus_error.h"
#include "report.h"
#include "result_runs.h"
#include "xpassign_version.h"

namespace xpassign {

namespace {

// The true flag makes run_consensus print the usage line below the message; file errors pass
// false.
[[noreturn]] void usage_error(const std::string& message) {
  throw ConsensusError(message, true);
}

double parse_min(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the end of the text rejects "0.9x", and the range test is written as a negation so
  // that "nan", which from_chars reads, fails too.
  if (error != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= 1)) {
    usage_error("--min wants a number from 0 to 1, not '" + std::string(text) + "'");
  }
  return value;
}

int parse_sets(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An empty text, a number too large for int and trailing characters are all refused; 0 is let
  // through.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    usage_error("--sets wants a whole number of data sets, not '" + std::string(text) + "'");
  }
  return value;
}

void write_file(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr)
    throw ConsensusError("cannot create " + path + ": " + std::strerror(errno), false);
  // The errno of a short write is kept because fclose may change it. The close runs in either
  // case, and its own result counts since buffered bytes may only reach the disk then.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const int error = errno;
  if (std::fclose(out) != 0 || !written) {
    throw ConsensusError("cannot write " + path + ": " + std::strerror(written ? errno : error),
                         false);
  }
}

}  // namespace

ConsensusOptions parse_arguments(std::span<const std::string> args) {
  ConsensusOptions options;
  bool files_only = false;
  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string& arg = args[a];
    // A lone "-" and an empty argument count as file names, as does everything after "--".
    if (files_only || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      files_only = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    if (arg == "--csv") {
      options.csv = true;
      continue;
    }
    // Options with a value: "--min 0.9" or "--min=0.9".
    const std::size_t equals = arg.find('=');
    // Without an equals sign find gives npos, and substr then takes the whole argument.
    const std::string name = arg.substr(0, equals);
    // Checked before a value is fetched, so an unknown option in last place is reported as
    // unknown, not as lacking a value. "--csv=1" also ends here.
    if (name != "--min" && name != "--svg" && name != "--sets")
      usage_error("unknown option " + arg);
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (a + 1 < args.size()) {
      // Steps past the value so the loop does not read it again; it is taken even when it starts
      // with a dash, so "--min -1" fails in parse_min. A repeated option keeps its last value.
      value = args[++a];
    } else {
      usage_error(name + " needs a value");
    }
    if (name == "--min") options.min_freq = parse_min(value);
    if (name == "--sets") options.sets = parse_sets(value);
    if (name == "--svg") {
      if (value.empty()) usage_error("--svg needs a file name");
      options.svg_file = value;
    }
  }
  // Help and version need no files, but a bad option elsewhere on the line has already thrown by
  // now.
  if (!options.help && !options.version && options.files.size() < 2) {
    usage_error("give two or more result files (" + std::to_string(options.files.size()) +
                " given)");
  }
  return options;
}

const char* usage_line() {
  return "usage: xpassign-consensus [--min F] [--csv] [--svg FILE] [--sets N] RESULT...";
}

std::string help_text() {
  return std::string(usage_line()) +
         "\n"
         "\n"
         "Compares the result files of two or more independent runs of one program run. For\n"
         "every residue and data set it shows the crosspeak given most often (a conflict mark\n"
         "counts as the same crosspeak; 0, no crosspeak, is a possible answer; ties go to the\n"
         "smallest number), the fraction of the runs that gave it (freq), and in how many of\n"
         "those runs it was marked conflicting; then, per data set, how many residues are\n"
         "strong and how many crosspeaks are the consensus of more than one residue.\n"
         "\n"
         "  --min F     strong: the crosspeak is not 0 and freq is at least F (0 to 1, default "
         "0.8)\n"
         "  --csv       the table as comma-separated values with a header row, without the "
         "summary\n"
         "  --svg FILE  also draw the consensus frequencies into the SVG picture FILE\n"
         "  --sets N    the number of data sets, when the lines cannot tell it\n"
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

int run_consensus(std::span<const std::string> args) {
  // Parsing sits inside the try so that command line mistakes reach the same handler as file
  // errors.
  try {
    const ConsensusOptions options = parse_arguments(args);
    std::string out;
    // Help wins when both help and version are asked for.
    if (options.help) {
      out = help_text();
    } else if (options.version) {
      out = "xpassign-consensus " XPASSIGN_VERSION "\n";
    } else {
      std::vector<ResultText> files;
      // Every file is loaded before any is parsed, in command line order.
      for (const std::string& path : options.files) files.push_back({path, load_file(path)});
      const Consensus consensus = form_consensus(read_runs(files, options.sets));
      // The picture is written before the table is printed, so if it fails standard output stays
      // empty.
      if (options.svg_file) write_file(*options.svg_file, svg_report(consensus, options.min_freq));
      // The CSV takes no threshold; with --csv, --min affects only the picture.
      out = options.csv ? csv_report(consensus) : text_report(consensus, options.min_freq);
    }
    // Output is buffered, so a full disk or closed pipe may show only at the flush; without it the
    // command could return 0 with output lost.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      throw ConsensusError(std::string("cannot write standard output: ") + std::strerror(errno),
                           false);
    }
    return 0;
  } catch (const ConsensusError& error) {
    std::fprintf(stderr, "xpassign-consensus: %s\n", error.what());
    if (error.usage) std::fprintf(stderr, "%s\n", usage_line());
    return 2;
  }
}

}  // namespace xpassign
