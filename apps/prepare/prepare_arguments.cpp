/*
 * Turns the words of the command line into a prepare request and holds the texts that explain
 * them. One loop matches each word to an option and stores its value, with separate helpers for
 * the values that have a form of their own. Checks that involve several options wait until the
 * loop has ended. The parser serves two programs: xpassign-assign calls it with the words it did
 * not use itself and an --out of its own making.
 */
#include "prepare_arguments.h"

#include <cstdlib>

#include "cli/arguments.h"
#include "io/fatal.h"

namespace xpassign::prepare {

// Needs its final newline, as it is printed alone and also at the end of the help.
const char* usage_text() {
  return "usage: xpassign-prepare --out DIR (--nef FILE | --star FILE | --peaks EXPERIMENT=FILE "
         "...)\n"
         "                        [--sequence FILE] [--chain C] [--tol H=0.03,N=0.3,C=0.3]\n"
         "                        [--label-z Z] [--keep-assignments] [--layout whole|split]\n";
}

// The body alone, without the usage; the main program joins the two.
const char* help_text() {
  return "xpassign-prepare: from a sequence and raw peak lists to a folder that xpassign runs as "
         "it is\n"
         "\n"
         "  --out DIR            the folder to write; it must not exist, be empty, or hold only "
         "the\n"
         "                       files of an earlier xpassign-prepare run (which are then "
         "replaced)\n"
         "  --nef FILE           a NEF file: its molecular system and nef_nmr_spectrum frames\n"
         "  --star FILE          an NMR-STAR 3.1 file: its entity sequence and spectral peak "
         "lists\n"
         "  --peaks EXP=FILE     a Sparky or CSV/TSV peak list of experiment EXP, one of\n"
         "                       hsqc hnco hncaco hnca hncoca hncacb cbcaconh; EXP:AXES=FILE "
         "names\n"
         "                       the nuclei of a Sparky list's w columns in order (hnca:CNH=...);\n"
         "                       --peaks FILE takes the experiment from the file's name\n"
         "                       (hnca.list, HNCACB_peaks.txt)\n"
         "  --sequence FILE      the sequence (FASTA, one-letter or three-letter codes); needed "
         "with\n"
         "                       --peaks, replaces the sequence of a NEF or NMR-STAR file\n"
         "  --chain C            the chain of a NEF or NMR-STAR file with several chains\n"
         "  --tol H=..,N=..,C=.. tolerances per nucleus in ppm (any of them); the others are\n"
         "                       estimated from the scatter of the peaks that belong together\n"
         "  --label-z Z          residue types whose typical shifts lie within Z standard\n"
         "                       deviations of a spin system's carbons label it (default 4)\n"
         "  --keep-assignments   spin systems whose peaks the lists assign already (NEF, NMR-STAR "
         "or\n"
         "                       Sparky assignments) get that residue in advance (default: "
         "ignored)\n"
         "  --layout whole|split one data set of whole spin systems (default), or the residue's\n"
         "                       own carbons and those of the residue before in two data sets\n"
         "  --help, --version\n"
         "\n"
         "Then: cd DIR && xpassign < answers.txt   (report.txt says what was found and the run "
         "time)\n";
}

namespace {

double parse_z(const std::string& text) {
  char* end = nullptr;
  const double z = std::strtod(text.c_str(), &end);
  // strtod() sets end to where it stopped, so "4x" is refused. The range is written as a negated
  // "inside" test because strtod() also accepts "nan", which fails every comparison; "inf" is
  // stopped by the upper limit. Zero is refused, 20 is allowed.
  if (text.empty() || end != text.c_str() + text.size() || !(z > 0.0 && z <= 20.0))
    throw usage_error("--label-z: expected a number above 0 and at most 20, not '" + text + "'");
  return z;
}

PeakFileOption parse_peaks(const std::string& text) {
  const std::size_t eq = text.find('=');
  PeakFileOption p;
  // Empty text has no '=' either, but is left to the error below. The experiment stays empty,
  // which marks it as still to be found.
  if (eq == std::string::npos && !text.empty()) {  // the experiment from the file's name
    p.file = text;
    return p;
  }
  // Refuses empty text, "=my.list" without an experiment and "hnca=" without a file.
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
    throw usage_error("--peaks: expected EXPERIMENT=FILE or FILE, not '" + text + "'");
  p.file = text.substr(eq + 1);
  p.experiment = text.substr(0, eq);
  // The colon is looked for in the left part alone, so one in the file's path does no harm.
  const std::size_t colon = p.experiment.find(':');
  if (colon != std::string::npos) {
    p.axes = p.experiment.substr(colon + 1);
    // Shortened after the axes are copied out; the other way round they would be lost.
    p.experiment.resize(colon);
    for (char& c : p.axes) {
      // The loop variable is a reference, so "cnh" is stored as CNH and later code meets capitals
      // alone.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != 'H' && c != 'N' && c != 'C')
        throw usage_error("--peaks: the axes after ':' are letters H, N and C, not '" + p.axes +
                          "'");
    }
  }
  return p;
}

}  // namespace

// Values follow their option as the next word ("--out DIR"), never after '='.
PrepareRequest parse_arguments(std::span<const std::string> args) {
  PrepareRequest o;
  ArgumentCursor cursor{args};
  for (Argument arg; cursor.next(arg);) {
    // The whole word is compared, so "--out=DIR" matches no branch and ends as an unknown
    // argument.
    const std::string& a = arg.word;
    auto value = [&]() {
      std::string v;
      if (!cursor.value(arg, v)) throw usage_error(a + ": a value must follow");
      return v;
    };
    if (a == "--out") {
      o.out = value();
    } else if (a == "--nef") {
      o.nef = value();
    } else if (a == "--star") {
      o.star = value();
    } else if (a == "--peaks") {
      // May be repeated, one list each time; for the options stored by plain assignment the last
      // one given counts.
      o.peaks.push_back(parse_peaks(value()));
    } else if (a == "--sequence") {
      o.sequence = value();
    } else if (a == "--chain") {
      o.chain = value();
    } else if (a == "--tol") {
      std::string message;
      // The helper fills the tolerances directly and gives the reason in message when it returns
      // false.
      if (!parse_tolerances(value(), o.tol, message)) throw usage_error("--tol: " + message);
    } else if (a == "--label-z") {
      o.label_z = parse_z(value());
    } else if (a == "--keep-assignments") {
      o.keep_assignments = true;
    } else if (a == "--layout") {
      const std::string v = value();
      if (v != "whole" && v != "split")
        throw usage_error("--layout: expected whole or split, not '" + v + "'");
      // The test above leaves two possible values, so anything but whole is split here.
      o.layout = v == "whole" ? Layout::Whole : Layout::Split;
    } else {
      throw usage_error("unknown argument '" + a + "'");
    }
  }
  if (o.out.empty()) throw usage_error("--out DIR is required");
  // Each test counts as 0 or 1, so the sum is the number of kinds of source: --nef with --star
  // gives 2 and is refused, none gives 0, and several --peaks still count as 1.
  const int sources = !o.nef.empty() + !o.star.empty() + !o.peaks.empty();
  if (sources != 1) throw usage_error("give the peak lists with one of --nef, --star or --peaks");
  // Demanded for peak lists alone; with --nef or --star a sequence is accepted but not required.
  if (!o.peaks.empty() && o.sequence.empty()) throw usage_error("--peaks needs --sequence FILE");
  return o;
}

}  // namespace xpassign::prepare
