// xpassign-prepare: the command line, then the work of the prepare library.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/program_main.h"
#include "prepare/prepare.h"
#include "prepare_arguments.h"

// Parsing comes before any work, so a wrong command line ends the program before run_prepare() is
// called. The summary is printed after that call returns.
int main(int argc, char** argv) {
  using namespace xpassign;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Program program{"xpassign-prepare", 2, prepare::usage_text()};
  return guarded_main(program, [&] {
    // Help ends with the usage, set off by a blank line; the std::string makes the + possible.
    const std::string help = std::string(prepare::help_text()) + "\n" + prepare::usage_text();
    if (const auto status = answer_help_or_version(args, program.name, help)) return *status;
    const std::string summary = prepare::run_prepare(prepare::parse_arguments(args));
    std::fwrite(summary.data(), 1, summary.size(), stdout);
    return 0;
  });
}
