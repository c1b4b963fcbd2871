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

// SIGPIPE and SIGXFSZ ignored, so that a reader that went away or a file-size limit makes the
// write fail (EPIPE, EFBIG) and the program report it as every write failure, instead of dying
// mid-line. Children started with exec get the default actions back (see ensemble/child_process).
void ignore_write_signals();

// Runs `body` and returns its exit status, the write signals ignored (above); standard output that
// could not be written is a failure too; a FatalError, std::bad_alloc or other std::exception
// ends in one line on standard error (standard output flushed first) and program.failure_status.
int guarded_main(const Program& program, const std::function<int()>& body);

}  // namespace xpassign
