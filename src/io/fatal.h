// The one way the program stops on a failure: fatal() throws, and the program's entry catches the
// error once, writes its line on standard error and ends with exit status 255.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace xpassign {

// The line without its line feed: "xpassign: <message>". It may hold NUL bytes (a file name), so
// `line` keeps it whole; what() ends at the first of them.
struct FatalError : std::runtime_error {
  explicit FatalError(const std::string& text) : std::runtime_error(text), line(text) {}
  std::string line;
};

[[noreturn]] void fatal(std::string_view message);

// The common shape of a failure report: "error <operation> <channel>: <text>".
[[noreturn]] void fatal(std::string_view operation, std::string_view channel,
                        std::string_view text);

// Flushes standard output, writes the error's line on standard error and returns 255, the exit
// status of a failed program run.
int report_fatal(const FatalError& error);

}  // namespace xpassign
