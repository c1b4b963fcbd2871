// The one entry of every program: runs its body, catches a failure once, writes it as one line on
// standard error (escaped by the rule of io/text.h) and returns the program's failure status.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "io/fatal.h"

namespace xpassign {

struct Program {
  std::string_view name;   // "xpassign-prepare": the start of every error line
  int failure_status = 2;  // 255 for the core, 2 for the companions
  std::string_view usage;  // written after the line of a wrong command line
  std::string_view out_of_memory = "out of memory";  // the line's text when memory runs out
};

// The line for standard error, without its line feed.
std::string error_line(const Program& program, const FatalError& error);

// Runs `body` and returns its exit status; a FatalError, std::bad_alloc or other std::exception
// ends in one line on standard error (standard output flushed first) and program.failure_status.
int guarded_main(const Program& program, const std::function<int()>& body);

}  // namespace xpassign
