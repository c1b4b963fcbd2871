// What every fuzz target shares: in-memory channels, a scratch folder,
// and the release of files that a stopped stage left open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "io/free_form_read.h"

namespace xpassign::fuzz {

// Moves into a fresh folder of this process's own under /dev/shm
// (or /tmp) and opens the sink that stands for the screen. Call once from LLVMFuzzerInitialize.
void start_harness(const char* target);

// An input channel over the given bytes (an empty one reads nothing).
InputChannel memory_channel(std::string_view bytes, std::string label = "fuzz input");
void close_memory_channel(InputChannel& in);

// The screen: a sink that keeps nothing.
OutputChannel& screen_sink();

// Removes every file of the scratch folder, then writes the named ones.
void reset_folder();
void put_file(const std::string& name, std::string_view content);

// The bytes split at every separator line "~~": the stages' answers and files of one input.
std::vector<std::string_view> split_sections(std::string_view data);

// The files of a whole-program input, in the order of its sections after the answers.
inline constexpr const char* program_files[] = {"seq.txt", "p1.txt", "p2.txt", "p3.txt",
                                                "conn.txt"};

// Splits a whole-program input (the answers, then the sections of program_files) and writes its
// files into the emptied scratch folder. Returns the sections, or none when a crosspeak file
// would be slow (is_slow_crosspeak_file): the input is then to be skipped.
std::vector<std::string_view> put_program_input(std::string_view data);

// Files opened by name during a stage that fatal() stopped are never closed by the stage; between
// begin and end the harness records them, and end closes whatever is still open.
void begin_tracking();
void end_tracking();

// A slash or a repeat count gives a record all its values from a few characters, so a crosspeak
// file whose header has thousands of value columns makes the reader fill its cap of values per
// file: seconds per input. The fuzzers leave those to the tests of the executable.
bool is_slow_crosspeak_file(std::string_view file);

// Stops the process with a message libFuzzer reports as a crash: an invariant does not hold.
[[noreturn]] void violated(const std::string& what);

}  // namespace xpassign::fuzz
