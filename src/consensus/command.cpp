/*
 * Carries the consensus command from its words to its report. parse_arguments settles the options,
 * then run_consensus reads the result files, compares them with the prepared folder if one is
 * given, forms the consensus, and writes the export, the picture and last the table. Because the
 * table comes last, a failure in an earlier step leaves standard output empty. Problems are thrown
 * from wherever they arise and turned into a message and status 2 in run_consensus alone.
 */
#include "consensus/command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "consensus/consensus.h"
#include "consensus/consensus_error.h"
#include "consensus/evidence.h"
#include "consensus/export.h"
#include "consensus/mapping.h"
#include "consensus/report.h"
#include "consensus/result_runs.h"
#include "xpassign_version.h"

namespace xpassign {

namespace {

// The true marks a wrong command line, for which run_consensus prints the usage line after the
// message.
[[noreturn]] void usage_error(const std::string& message) {
  throw ConsensusError(message, true);
}

double parse_min(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so 0.8x is refused because the reading stops at x. The range
  // is written as a negated test so that nan, which from_chars accepts, fails it too; value < 0 ||
  // value > 1 would let it through.
  if (error != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= 1)) {
    usage_error("--min wants a number from 0 to 1, not '" + std::string(text) + "'");
  }
  return value;
}

int parse_sets(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 2.5 is refused because the reading stops at the point, and a number too large for an int comes
  // back as an error. 0 is accepted.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) {
    usage_error("--sets wants a whole number of data sets, not '" + std::string(text) + "'");
  }
  return value;
}

// Written beside its final name and renamed over it at the end, so that a failure leaves no
// half-written picture.
void write_file(const std::string& path, const std::string& text) {
  // The temporary file lies in the same folder as the target, since rename cannot move a file to
  // another file system. mkstemp replaces the six X in place, which is why it gets the string's
  // own buffer.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) throw ConsensusError("cannot create " + path + ": " + std::strerror(errno), false);
  // The mask can be read only by setting it, so it is set to 0 and put back at once. mkstemp
  // creates the file with mode 0600; with a mask of 022 the fchmod below turns that into 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // as if created under its own name
  std::FILE* out = fdopen(fd, "wb");
  bool ok = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Kept at once, because the calls that follow may change errno before the message is built.
  int error = errno;
  if (out == nullptr) {
    // Needed only when fdopen failed; otherwise fclose closes the descriptor along with the
    // stream.
    close(fd);
  } else if (std::fclose(out) != 0 && ok) {
    // fclose writes out what is still buffered, so a full disk may show only here. The `&& ok`
    // above keeps the reason of an earlier failed write.
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    // The temporary file is removed on any of these failures, and a picture already standing under
    // the final name stays as it was.
    std::remove(temp.c_str());
    throw ConsensusError("cannot write " + path + ": " + std::strerror(error), false);
  }
}

// A result file is named as the program names them: five characters, the run number in three
// digits, ".txt".
bool named_like_result(const std::string& path) {
  // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (!name.ends_with(".txt") || name.size() < 7) return false;
  // Seven characters are the three digits and ".txt". rslt_001.txt has 12, so the digits start at
  // 5 and read 001. What stands before them is not looked at, so run_2001.txt counts as a result
  // name as well.
  const std::string digits = name.substr(name.size() - 7, 3);
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

bool starts_like_svg(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened counts as no picture, and check_picture_target then refuses to
  // replace it.
  if (in == nullptr) return false;
  char head[5] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, in);
  std::fclose(in);
  const std::string_view start(head, got);
  // The start must match exactly, so a blank or a byte order mark before the tag makes the answer
  // false.
  return start == "<?xml" || start.starts_with("<svg");
}

// The picture never replaces one of the result files, nor anything that is not a picture: a
// shell pattern such as `--svg rslt_00*.txt` puts the first result file after --svg.
void check_picture_target(const ConsensusOptions& options) {
  // Called only when --svg was given; the option is read here without a test.
  const std::string& path = *options.svg_file;
  const auto refuse = [&](const std::string& why) {
    throw ConsensusError("--svg " + path + ": " + why + "; it is not overwritten", false);
  };
  // Judged by the name alone and before stat, so a result name is refused even if no such file
  // exists yet.
  if (named_like_result(path)) refuse("the name is that of a result file");
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return;
  for (const std::string& input : options.files) {
    struct stat in {};
    // Compares device and inode, so an input reached by another path or through a link is
    // recognised too.
    if (stat(input.c_str(), &in) == 0 && in.st_dev == target.st_dev && in.st_ino == target.st_ino) {
      refuse("it is the result file " + input);
    }
  }
  // An empty file holds nothing to lose and may be replaced; one with content must begin like an
  // SVG picture.
  if (S_ISREG(target.st_mode) && target.st_size > 0 && !starts_like_svg(path)) {
    refuse("the file exists and is not an SVG picture");
  }
}

}  // namespace

ConsensusOptions parse_arguments(std::span<const std::string> args) {
  ConsensusOptions options;
  bool files_only = false;
  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string& arg = args[a];
    // A lone "-" is shorter than two characters and so counts as a file name, as does every word
    // after "--".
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
    if (arg == "--all") {
      options.all = true;
      continue;
    }
    // Options with a value: "--min 0.9" or "--min=0.9".
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    // Tested before the value is looked for, so an unknown option is named as such and not as
    // lacking a value. Options without a value end up here when one is attached: --csv=1 has the
    // name --csv, which is not in this list.
    if (name != "--min" && name != "--svg" && name != "--sets" && name != "--prepared" &&
        name != "--export")
      usage_error("unknown option " + arg);
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (a + 1 < args.size()) {
      // Takes the next word whatever it looks like and moves past it, so in "--svg --csv" the
      // picture's name is --csv. When an option is repeated, the last value counts.
      value = args[++a];
    } else {
      usage_error(name + " needs a value");
    }
    if (name == "--min") options.min_freq = parse_min(value);
    if (name == "--sets") options.sets = parse_sets(value);
    if (name == "--export") {
      if (value.empty()) usage_error("--export needs a folder");
      options.export_dir = value;
    }
    if (name == "--prepared") {
      if (value.empty()) usage_error("--prepared needs a folder");
      options.prepared = value;
    }
    if (name == "--svg") {
      if (value.empty()) usage_error("--svg needs a file name");
      options.svg_file = value;
    }
  }
  // These tests wait until all words are read, so the options may come in any order. The two about
  // --export hold even with --help; only the count of files is waived for help and version.
  if (options.export_dir && !options.prepared) usage_error("--export needs --prepared DIR");
  if (options.all && !options.export_dir) usage_error("--all belongs to --export");
  if (!options.help && !options.version && options.files.size() < 2) {
    usage_error("give two or more result files (" + std::to_string(options.files.size()) +
                " given)");
  }
  return options;
}

const char* usage_line() {
  return "usage: xpassign-consensus [--min F] [--csv] [--svg FILE] [--sets N] [--prepared DIR] "
         "[--export OUT [--all]] RESULT...";
}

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
         "  --sets N    the number of data sets, when the lines cannot tell it\n"
         "  --prepared DIR\n"
         "              the folder the runs' input was prepared in: the result files must fit its\n"
         "              residues, data sets and records; the picture names the data sets by\n"
         "              their experiments\n"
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

int run_consensus(std::span<const std::string> args) {
  try {
    const ConsensusOptions options = parse_arguments(args);
    std::string out;
    if (options.help) {
      out = help_text();
    } else if (options.version) {
      out = "xpassign-consensus " XPASSIGN_VERSION "\n";
    } else {
      // Done before any result file is read, so an unsuitable target is refused before the work
      // starts.
      if (options.svg_file) check_picture_target(options);
      const ResultRuns runs = read_result_files(options.files, options.sets);
      std::vector<std::string> labels;
      Mapping mapping;
      std::vector<SetRecords> records;
      if (options.prepared) {
        // The mapping comes first because its number of data sets tells read_records how many to
        // read. Both checks then compare the folder with the runs, so input that does not belong
        // together stops the command before a consensus is formed or anything is written.
        mapping = load_mapping(*options.prepared);
        records = read_records(*options.prepared, mapping.sets.size());
        check_fit(mapping, record_counts(records), runs, options.files);
        check_values(records, options.files[0], runs.layout);
        labels = set_labels(mapping);
      }
      Consensus consensus = form_consensus(runs);
      if (options.prepared) {
        // Has to wait for the consensus, which it weighs against the records and connections, and
        // has to come before the export and the reports, which are handed the same consensus
        // object.
        consensus.evidence = weigh_links(consensus, records, read_connections(*options.prepared));
      }
      if (options.export_dir) {
        // *options.prepared can be read without a test here, since parse_arguments refuses
        // --export without --prepared.
        write_export(*options.export_dir, *options.prepared, mapping, consensus, options.all,
                     options.min_freq);
      }
      if (options.svg_file) {
        // Without --prepared the labels are an empty list, and the picture has no experiment names
        // to use.
        write_file(*options.svg_file, svg_report(consensus, options.min_freq, labels));
      }
      out = options.csv ? csv_report(consensus, options.min_freq) : text_report(consensus, options.min_freq);
    }
    // The flush belongs to the test: a short text may sit in the buffer, and a full disk or closed
    // pipe then shows only when it is written out. An export or picture made before this point
    // stays in place.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      throw ConsensusError(std::string("cannot write standard output: ") + std::strerror(errno),
                           false);
    }
    return 0;
  } catch (const ConsensusError& error) {
    std::fprintf(stderr, "xpassign-consensus: %s\n", error.what());
    if (error.usage) std::fprintf(stderr, "%s\n", usage_line());
    return 2;
  } catch (const std::bad_alloc&) {
    // A fixed text, so reporting the lack of memory does not have to build a string first. This
    // handler must stay above the one for std::exception, from which bad_alloc derives and which
    // would otherwise catch it.
    std::fputs(
        "xpassign-consensus: out of memory: the result files hold more than this process may "
        "take\n",
        stderr);
    return 2;
  } catch (const std::exception& error) {
    // A fault of the system (a folder that cannot be made): still one line and status 2.
    std::fprintf(stderr, "xpassign-consensus: %s\n", error.what());
    return 2;
  }
}

}  // namespace xpassign
