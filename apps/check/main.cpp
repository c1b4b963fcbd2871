/*
 * Runs the check on one answers file or on standard input and prints its warnings. The input is
 * first made seekable, because the check reads it more than once: a pipe is copied to a temporary
 * file, an ordinary file is used directly. The warnings come back as a list, are joined into one
 * text with a closing count, and are written in one go. Whether the list is empty decides between
 * exit status 0 and 1.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "check/check.h"
#include "cli/arguments.h"
#include "cli/program_main.h"
#include "io/fatal.h"
#include "io/text.h"

namespace {

// The same line opens kHelp as a separate copy, so a change here must be made there too.
const char* const kUsage = "usage: xpassign-check [ANSWERS]";

const char* const kHelp =
    "usage: xpassign-check [ANSWERS]\n"
    "\n"
    "Reads the answers of an xpassign dialogue (from the file ANSWERS, or standard input when\n"
    "it is missing or -) and every file they name, exactly as xpassign does, in the current\n"
    "folder, but asks nothing, writes nothing and runs no search. Then it lists, one line each,\n"
    "what xpassign would accept but is probably not what was meant:\n"
    "\n"
    "  - a sequence with a FASTA header, in three-letter codes, in lower case, or with codes\n"
    "    that are not letters;\n"
    "  - a crosspeak given in advance to a residue whose code its label does not hold, to a\n"
    "    residue beyond the sequence, to residue 0, or by a number of more than four digits,\n"
    "    and a residue given several crosspeaks in advance;\n"
    "  - crosspeaks that can never be assigned: no residue has a code of the label, every\n"
    "    residue of its types holds a crosspeak given in advance, or its use limit is 0;\n"
    "  - weights written with a decimal comma (0,5 is read as the two values 0 and 5);\n"
    "  - one file given for two data sets, or as crosspeak file and connection table;\n"
    "  - a run log or result file that would replace an input file;\n"
    "  - no run, no step or no attempt.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version of the program\n"
    "\n"
    "Exit status: 0 when nothing was found, 1 with warnings, 2 for a wrong command line or\n"
    "input that xpassign cannot read (then the one line xpassign would stop with).\n";

// The bytes of `from` in a temporary file, which the check can read again from any position.
std::FILE* seekable_copy(std::FILE* from) {
  // tmpfile() gives a file without a lasting name that vanishes when it is closed, so nothing has
  // to be deleted later.
  std::FILE* copy = std::tmpfile();
  if (copy == nullptr) xpassign::fatal("reading", "standard input", std::strerror(errno));
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0) std::fwrite(buffer, 1, n, copy);
  // fread() returns 0 both at the end and on an error, so ferror() has to tell them apart; without
  // it a broken read would pass for a short input.
  if (std::ferror(from) || std::fflush(copy) != 0) {
    std::fclose(copy);
    xpassign::fatal("reading", "standard input", std::strerror(errno));
  }
  // After the copying the position is at the end, and a reader would find nothing there.
  std::rewind(copy);
  return copy;
}

// The answers as a seekable channel: the file, opened as the program opens its input files, or
// standard input. Read errors name it "standard input", as the program, reading it there, would.
xpassign::InputChannel open_answers(const std::string& name) {
  if (name == "-")
    return xpassign::InputChannel{seekable_copy(stdin), "standard input", true, false};
  xpassign::InputChannel answers = xpassign::open_input(name);
  answers.label = "standard input";
  // Moving by 0 from the current position changes nothing in a file that can seek, but fails on
  // one that cannot, so it serves as a test.
  if (std::fseek(answers.file, 0, SEEK_CUR) != 0) {  // a pipe
    std::FILE* copy = seekable_copy(answers.file);
    // The copy holds everything by now. The original is closed here because the channel is about
    // to lose its pointer to it.
    std::fclose(answers.file);
    answers.file = copy;
  }
  return answers;
}

// The warnings; a failure of the reading is the program's own error line (its out of memory too).
std::vector<std::string> read_and_check(const std::string& name) {
  try {
    xpassign::InputChannel answers = open_answers(name);
    // Declared after its channel and therefore destroyed before it, so the channel still exists
    // when the closer runs. The returned list is built before either happens.
    xpassign::InputCloser closer{answers};
    // What the check writes to its screen is dropped, which leaves standard output to the warnings
    // alone.
    xpassign::OutputChannel screen = xpassign::open_output("/dev/null");
    xpassign::OutputCloser screen_closer{screen};
    return xpassign::check_answers(answers, screen, name == "-" ? "standard input" : name);
  } catch (const std::bad_alloc&) {
    xpassign::fatal("Out of memory");
  }
}

// One warning gives two lines, the warning and "xpassign-check: 1 warning", and the status 1; an
// empty list gives the "no warnings" line and 0.
int check(const std::string& name) {
  const std::vector<std::string> warnings = read_and_check(name);
  std::string out;
  // Labels and file names are shown as error lines show them: no byte that would garble a terminal.
  for (const std::string& warning : warnings) out += xpassign::escaped(warning) + "\n";
  out += warnings.empty() ? std::string("xpassign-check: no warnings\n")
                          : "xpassign-check: " + std::to_string(warnings.size()) +
                                (warnings.size() == 1 ? " warning\n" : " warnings\n");
  // fwrite() may merely fill a buffer, so a full disk can first show in fflush(); both must
  // succeed before a status is returned.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    throw xpassign::failure(std::string("cannot write standard output: ") + std::strerror(errno));
  return warnings.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace xpassign;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Program program{"xpassign-check", 2, kUsage};
  return guarded_main(program, [&] {
    if (const auto status = answer_help_or_version(args, program.name, kHelp)) return *status;
    std::vector<Argument> given;
    ArgumentCursor cursor{args};
    // All words are gathered before they are judged, so two words give the "one answers file"
    // message even if one of them is an unknown option.
    for (Argument arg; cursor.next(arg);) given.push_back(arg);
    if (given.size() > 1) throw usage_error("give one answers file");
    if (!given.empty() && given[0].option) throw usage_error("unknown option " + given[0].word);
    return check(given.empty() ? "-" : given[0].word);
  });
}
