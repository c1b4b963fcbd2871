// xpassign-assign: the lab's main job in one command, from peak lists to assigned shifts.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assign/job.h"
#include "consensus/consensus_error.h"
#include "ensemble/ensemble_error.h"
#include "io/text.h"
#include "peaklists/peak_list.h"
#include "prepare/options.h"
#include "xpassign_version.h"

namespace {

using xpassign::assign_job::AssignRequest;

const char* usage_text() {
  return "usage: xpassign-assign --out DIR (--nef FILE | --star FILE | --sequence FILE --peaks "
         "EXP=FILE ...)\n"
         "                       [--jobs J] [--seed S] [--runs N] [--steps N] [--attempts N] "
         "[--resume]\n"
         "                       [xpassign-prepare options: --chain --tol --label-z "
         "--keep-assignments --layout]\n";
}

const char* help_text() {
  return "xpassign-assign: from peak lists to assigned shifts in one folder\n"
         "\n"
         "Prepares the peak lists (as xpassign-prepare), does the recommended program runs of\n"
         "xpassign on every core, forms their consensus and exports it (as xpassign-consensus\n"
         "--export), all into DIR:\n"
         "  DIR/prepared/       the prepared folder, report.txt with the warnings and tolerances\n"
         "  DIR/runs/run-NNN/   one folder per program run (one run of the search each)\n"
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
         "  --resume        continue an interrupted job in DIR: the runs that finished are kept,\n"
         "                  the others done again; give the same inputs and options\n"
         "  --help, --version\n"
         "\n"
         "Exit status: 0; 1 when a run failed (the consensus covers the others); 2 for a wrong\n"
         "command line or input; 128 + the signal number when interrupted.\n";
}

int number(const std::string& name, const std::string& text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw xpassign::prepare::UsageError(name + ": expected a whole number from " +
                                        std::to_string(low) + " to " + std::to_string(high) +
                                        ", not '" + text + "'");
  return value;
}

// Takes this program's own options; the others go to xpassign-prepare's parser.
AssignRequest parse(const std::vector<std::string>& args, bool& help, bool& version) {
  AssignRequest r;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw xpassign::prepare::UsageError(a + ": a value must follow");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "--out") {
      r.out = value();
    } else if (a == "--jobs") {
      r.jobs = number(a, value(), 1, 4096);
    } else if (a == "--seed") {
      r.seed = number(a, value(), 1, 2147483645);
    } else if (a == "--runs") {
      r.runs = number(a, value(), 2, 9999);
    } else if (a == "--steps") {
      r.steps = number(a, value(), 1, 1000000);
    } else if (a == "--attempts") {
      r.attempts = number(a, value(), 1, 100000000);
    } else if (a == "--resume") {
      r.resume = true;
    } else {
      rest.push_back(a);
    }
  }
  if (help || version) return r;
  if (r.out.empty()) throw xpassign::prepare::UsageError("--out DIR is required");
  rest.push_back("--out");
  rest.push_back(r.out + "/prepared");
  r.prepare = xpassign::prepare::parse_options(rest);
  return r;
}

int fail(const std::string& line) {
  std::fflush(stdout);
  std::fprintf(stderr, "xpassign-assign: %s\n", line.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    bool help = false, version = false;
    const AssignRequest request = parse(args, help, version);
    if (help) {
      std::printf("%s\n%s", help_text(), usage_text());
      return 0;
    }
    if (version) {
      std::printf("xpassign-assign %s\n", XPASSIGN_VERSION);
      return 0;
    }
    return xpassign::assign_job::run_assign_job(request);
  } catch (const xpassign::prepare::UsageError& e) {
    const int status = fail(e.what());
    std::fputs(usage_text(), stderr);
    return status;
  } catch (const xpassign::peaks::InputError& e) {
    return fail(xpassign::escaped(e.file) + (e.line > 0 ? " line " + std::to_string(e.line) : "") +
                ": " + e.what());
  } catch (const xpassign::EnsembleError& e) {
    return fail(e.what());
  } catch (const xpassign::ConsensusError& e) {
    return fail(e.what());
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
