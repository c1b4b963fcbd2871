// The one way the program stops on a failure: one line on standard error, exit status 255.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace xpassign {

// Thrown instead of ending the process when fatal_throws() is on (fuzzing, in-process tests).
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes "xpassign: <message>" on standard error after flushing standard output, and ends the
// program with exit status 255. Open output files keep what was written to them.
[[noreturn]] void fatal(std::string_view message);

// The common shape of a failure report: "error <operation> <channel>: <text>".
[[noreturn]] void fatal(std::string_view operation, std::string_view channel,
                        std::string_view text);

// Turns fatal() into a throw of FatalError (for in-process runs that must survive a failure).
void set_fatal_throws(bool on);

}  // namespace xpassign
