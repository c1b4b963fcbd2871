// xpassign-assign: the command line, then the whole job over the companions' libraries.
#include <string>
#include <vector>

#include "assign_arguments.h"
#include "cli/arguments.h"
#include "cli/program_main.h"

int main(int argc, char** argv) {
  using namespace xpassign;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Program program{"xpassign-assign", 2, assign_job::usage_text()};
  return guarded_main(program, [&] {
    const std::string help = assign_job::help_text();
    if (const auto status = answer_help_or_version(args, program.name, help)) return *status;
    return assign_job::run_assign_job(assign_job::parse_arguments(args));
  });
}
