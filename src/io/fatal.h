// The one way the program stops on a failure: fatal() throws, and the program's entry catches the
// error once, writes its line on standard error and ends with exit status 255.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace xpassign {

// The line without its line feed: "xpassign: <message>", kept whole in `line` (what() would end
// at a NUL byte). `reason` is the failure's own text without the operation, channel and place.
struct FatalError : std::runtime_error {
  explicit FatalError(const std::string& text, std::string_view why = {})
      : std::runtime_error(text), line(text), reason(why) {}
  std::string line;
  std::string reason;
};

[[noreturn]] void fatal(std::string_view message);

// The common shape of a failure report: "error <operation> <channel>: <text>".
[[noreturn]] void fatal(std::string_view operation, std::string_view channel,
                        std::string_view text);

// Flushes standard output, writes the error's line on standard error and returns 255, the exit
// status of a failed program run.
int report_fatal(const FatalError& error);

}  // namespace xpassign
