/*
 * Handles the first command-line argument before the dialogue starts. Help and version requests
 * are written to standard output and give an exit status; otherwise the result is empty and the
 * caller goes on to the questions. Arguments after the first are not looked at.
 */
#include "control/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace xpassign {

namespace {

// The answer numbers here repeat those of AnswerNumber and the order of the questions in the
// dialogue, so a change to either has to be made in this text too.
const char* const kHelp =
    "usage: xpassign < ANSWERS\n"
    "       xpassign --help | --version\n"
    "\n"
    "Assigns the crosspeaks of several NMR spectra of a protein to the residues of its\n"
    "sequence by a Monte Carlo annealing search. The program asks its questions on standard\n"
    "input and prints progress on standard output. The answers, in order, one per line\n"
    "(numbers are read free-form, so extra words on a line are ignored), numbered as the\n"
    "program's questions (error lines name an answer by its number; 4 and 5 ask nothing):\n"
    "\n"
    "   1. protein sequence file (one word; quote a name holding blanks)\n"
    "   2. number of spectral data sets\n"
    "   3. one crosspeak file name per data set (the first 20 characters of the line)\n"
    "   6. connection table file name (20 characters)\n"
    "   7. random number seed (0 keeps the seed taken from the clock)\n"
    "   8. to 11. initial and final values of w1 (weight of good), w2 (bad), w3 (edge)\n"
    "      and w4 (used), one pair per line\n"
    "  12. number of steps, attempts per step\n"
    "  13. number of independent runs\n"
    "  14. base output filename (five characters; shorter names are padded with blanks)\n"
    "  15. name of the miscellaneous information file (the run log)\n"
    "\n"
    "Each run writes the result file BASEnnn.txt; the run log gets the inputs and the final\n"
    "counts and score of every run. xpassign-check ANSWERS reports answers and files that\n"
    "the program would accept but that are probably not what was meant.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version of the program\n"
    "\n"
    "Exit status: 0 after the last run; 255 after a failure, reported in one line on\n"
    "standard error.\n";

int write_out(const std::string& text) {
  // Standard output is buffered, so a full disk may show only when the buffer is flushed; a
  // complete fwrite alone does not prove that the text arrived. The flush runs only if fwrite took
  // every byte, and either failure gives 255 instead of 0.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "xpassign: error writing standard output: %s\n", std::strerror(errno));
    return 255;
  }
  return 0;
}

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const* argv, const char* version) {
  // With argc 1 only the program name was given, and argv[1] is then a null pointer that must not
  // become a string_view.
  if (argc < 2) return std::nullopt;
  const std::string_view arg = argv[1];
  if (arg == "--help" || arg == "-h") return write_out(kHelp);
  if (arg == "--version") return write_out(std::string("xpassign ") + version + "\n");
  // Someone typing `xpassign answers.txt` would otherwise wait at the first question; scripted
  // runs (answers not from a terminal) keep their bytes.
  if (isatty(STDIN_FILENO) == 1) {
    std::fprintf(stderr,
                 "xpassign: arguments are not read; the answers come on standard input "
                 "(xpassign < ANSWERS)\n");
  }
  return std::nullopt;
}

}  // namespace xpassign
