// xpassign: --help and --version, else the dialogue on standard input.
#include "cli/program_main.h"
#include "control/command_line.h"
#include "control/dialogue.h"
#include "xpassign_version.h"

int main(int argc, char** argv) {
  const xpassign::Program program{"xpassign", 255, "", "Out of memory"};
  return xpassign::guarded_main(program, [&] {
    if (const auto status = xpassign::answer_command_line(argc, argv, XPASSIGN_VERSION))
      return *status;
    return xpassign::program_main();
  });
}
