#include "control/command_line.h"
#include "control/dialogue.h"
#include "xpassign_version.h"

int main(int argc, char** argv) {
  if (const auto status = xpassign::answer_command_line(argc, argv, XPASSIGN_VERSION))
    return *status;
  return xpassign::program_main();
}
