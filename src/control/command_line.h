// The only arguments the program knows: --help and --version. Everything else is the dialogue.
#pragma once

#include <optional>

namespace xpassign {

// Answers --help (or -h) and --version given as the first argument: writes the text on standard
// output and returns the exit status. Returns nothing for no argument or any other argument,
// which the program ignores, as it always has, and starts the dialogue (with one hint on standard
// error, when standard input is a terminal, that the answers are read there).
std::optional<int> answer_command_line(int argc, const char* const* argv, const char* version);

}  // namespace xpassign
