// The companions' command lines, walked the same way: options "--name", "--name value" or
// "--name=value", operands, "--" before operands that begin with '-'; -h/--help and --version
// answered alike by every program.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace xpassign {

// Answers -h or --help (the help text) or --version ("<name> <version>") given anywhere before
// "--": writes on standard output and returns the exit status (0, or 2 when the text cannot be
// written). Returns nothing when neither is given.
std::optional<int> answer_help_or_version(std::span<const std::string> args, std::string_view name,
                                          std::string_view help);

struct Argument {
  std::string word;     // as given
  bool option = false;  // begins with '-', is longer than "-" and comes before "--"
  std::string name;     // an option's name: the word up to '=' ("--min" of "--min=0.9")
  std::optional<std::string> attached;  // the value after '=', when there is one
};

struct ArgumentCursor {
  std::span<const std::string> args;
  std::size_t at = 0;
  bool operands_only = false;  // after "--"

  // The next argument ("--" itself is skipped); false at the end.
  bool next(Argument& out);
  // The value of the option just read: its attached value, else the next word. False when the
  // command line ends before it.
  bool value(const Argument& option, std::string& out);
};

}  // namespace xpassign
