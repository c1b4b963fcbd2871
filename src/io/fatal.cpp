#include "io/fatal.h"

#include <cstdio>

namespace xpassign {

void fatal(std::string_view message) {
  std::string line = "xpassign: ";
  line.append(message);
  throw FatalError(line);
}

void fatal(std::string_view operation, std::string_view channel, std::string_view text) {
  std::string line = "xpassign: error ";
  line.append(operation).append(" ").append(channel).append(": ").append(text);
  throw FatalError(line, text);
}

int report_fatal(const FatalError& error) {
  std::fflush(stdout);
  std::string line = error.line;
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return 255;
}

}  // namespace xpassign
