#include <string>
#include <vector>

#include "consensus/command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return xpassign::run_consensus(args);
}
