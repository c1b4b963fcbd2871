#include "control/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace xpassign {

namespace {
bool throws = false;
}

void set_fatal_throws(bool on) {
  throws = on;
}

void fatal(std::string_view message) {
  std::string line = "xpassign: ";
  line.append(message);
  if (throws) throw FatalError(line);
  std::fflush(stdout);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // exit() flushes and closes every open stdio stream, so output files keep their lines.
  std::exit(255);
}

void fatal(std::string_view operation, std::string_view channel, std::string_view text) {
  std::string message = "error ";
  message.append(operation).append(" ").append(channel).append(": ").append(text);
  fatal(message);
}

}  // namespace xpassign
