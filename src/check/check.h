// What xpassign-check finds in a dialogue's answers and the files they name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/channel.h"

namespace xpassign {

// Reads the answers and every file they name exactly as the dialogue does, without prompts, the
// run log or a run, and returns what the program would accept but a user almost certainly did
// not mean, one line each, naming the file, or the line of `answers_name`. `answers` must be
// seekable. A failure of the reading throws FatalError with the program's own error line. The
// stages' prompts and echoes go to `screen`.
std::vector<std::string> check_answers(InputChannel& answers, OutputChannel& screen,
                                       std::string_view answers_name);

}  // namespace xpassign
