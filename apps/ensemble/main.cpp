// xpassign-ensemble: the command line, then the work of the ensemble library.
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/program_main.h"
#include "ensemble_arguments.h"

int main(int argc, char** argv) {
  using namespace xpassign;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Program program{"xpassign-ensemble", 2, usage_line()};
  return guarded_main(program, [&] {
    if (const auto status = answer_help_or_version(args, program.name, help_text())) return *status;
    return run_ensemble(parse_arguments(args));
  });
}
