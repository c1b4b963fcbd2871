/*
 * Builds the errors that end a run: both fatal() overloads compose a whole line and throw it,
 * while the other functions return an error for the caller to throw.
 */
#include "io/fatal.h"

#include <utility>

#include "io/text.h"

namespace xpassign {

void fatal(std::string_view message) {
  std::string line = "xpassign: ";
  line.append(message);
  // With no second argument, `reason` stays empty; only the three-part overload fills it.
  throw FatalError(line);
}

void fatal(std::string_view operation, std::string_view channel, std::string_view text) {
  std::string line = "xpassign: error ";
  line.append(operation).append(" ").append(channel).append(": ").append(text);
  throw FatalError(line, text);
}

// Escapes the message here, once, so input_error() and usage_error() hand theirs on unescaped.
FatalError failure(const std::string& message, bool usage) {
  FatalError error(escaped(message));
  error.named = false;
  error.usage = usage;
  return error;
}

FatalError input_error(std::string file, int line_number, const std::string& message) {
  FatalError error = failure(message);
  error.file = std::move(file);
  error.line_number = line_number;
  return error;
}

FatalError usage_error(const std::string& message) {
  return failure(message, true);
}

}  // namespace xpassign
