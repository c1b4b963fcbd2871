// The one error type of every program. The core stops through fatal(); the companions throw the
// same type through input_error(), usage_error() or failure(). Each program's entry catches it
// once (cli/program_main.h) and writes its one line on standard error.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace xpassign {

struct FatalError : std::runtime_error {
  // The core's: `text` is the whole line, "xpassign: <message>"; what() would end at a NUL byte,
  // so the line is kept in `line` too. `reason` is the failure's own text without the operation,
  // channel and place.
  explicit FatalError(const std::string& text, std::string_view why = {})
      : std::runtime_error(text), line(text), reason(why) {}
  std::string line;
  std::string reason;
  // A companion's: the line is "<program>: <file> line <n>: <message>", the program's name put
  // in front by the entry; `line` is then the message alone.
  bool named = true;    // `line` begins with the program's name (the core's lines)
  std::string file;     // the file at fault, "" when none is
  int line_number = 0;  // of the file, 0 when the fault is not on one line
  bool usage = false;   // a wrong command line: the usage text follows the line
};

[[noreturn]] void fatal(std::string_view message);

// The common shape of a failure report: "error <operation> <channel>: <text>".
[[noreturn]] void fatal(std::string_view operation, std::string_view channel,
                        std::string_view text);

// A companion's failures, to be thrown: malformed input in a file (line 0: not on one line), a
// wrong command line, anything else.
FatalError input_error(std::string file, int line_number, const std::string& message);
FatalError usage_error(const std::string& message);
FatalError failure(const std::string& message, bool usage = false);

}  // namespace xpassign
