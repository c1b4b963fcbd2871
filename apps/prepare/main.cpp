#include <iostream>
#include <string>
#include <vector>

#include "prepare/prepare.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return xpassign::prepare::run_prepare(args, std::cout, std::cerr);
}
