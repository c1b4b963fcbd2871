// xpassign-consensus: the command line, then the work of the consensus library.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/program_main.h"
#include "consensus_arguments.h"

// The consensus comes back as one finished string and is printed afterwards, so an error thrown
// while parsing or computing leaves standard output empty.
int main(int argc, char** argv) {
  using namespace xpassign;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const Program program{"xpassign-consensus", 2, usage_line(),
                        "out of memory: the result files hold more than this process may take"};
  return guarded_main(program, [&] {
    if (const auto status = answer_help_or_version(args, program.name, help_text())) return *status;
    const std::string out = run_consensus(parse_arguments(args));
    // Output is buffered, so a write error may not appear before the flush; without this test a
    // cut-off table could end with status 0.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
      throw failure(std::string("cannot write standard output: ") + std::strerror(errno));
    return 0;
  });
}
