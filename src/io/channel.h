// Channels: standard input and output and the files the program opens by name, cut into lines on
// input and written as lines ending CR LF on output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "io/number_text.h"

namespace xpassign {

// Standard input or the one open input file, cut into lines at line feeds. Carriage returns are
// dropped wherever they stand; a last line without its line feed is a line like any other.
struct InputChannel {
  std::FILE* file = nullptr;
  std::string label;  // how error lines name the channel: "standard input" or "file 'x.txt'"
  bool owns_file = false;
  bool at_end = false;
  std::int64_t line_number = 0;  // lines taken so far; during a read, the line being read
  // Set by the dialogue for each answer ("answer 7, random number seed"): failure lines then name
  // the question instead of a line.
  std::string question = {};
  std::string expected = {};  // when set, failure lines end in " (expected <expected>)"
};

// Which file a name or a channel stands for, whatever the name it was reached by (./, links).
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool regular = false;  // only a regular file holds data an output could destroy
};

// The open file of the channel; not regular when it cannot be told.
FileIdentity file_identity(const InputChannel& in);
// The file the name (blanks at both ends removed) stands for; not regular when there is none.
FileIdentity file_identity(std::string_view stored_name);
// Whether both are one regular file.
bool same_regular_file(const FileIdentity& a, const FileIdentity& b);

// Standard output or an opened output file.
struct OutputChannel {
  std::FILE* file = nullptr;
  std::string label;  // how error lines name the channel: "standard output" or "file 'x.txt'"
  bool owns_file = false;
  bool flush_lines = false;  // every line goes to the system as soon as it is written
  int error = 0;             // the reason of the first failed flush_output, 0 when none
};

InputChannel stdin_channel();
OutputChannel stdout_channel();

// The stored text without the blanks (spaces) at both ends: the name under which a file is opened.
std::string_view trimmed_name(std::string_view stored_name);

// How error lines name the file of that name: "file '<name>'", its unprintable bytes escaped.
std::string file_label(std::string_view name);

// Opens the named file for reading. An empty name is "Bad file specification"; a file that is
// missing, is a directory or cannot be read stops the program with the system's reason. Nothing
// is ever created.
InputChannel open_input(std::string_view stored_name);
void close_input(InputChannel& in);

// Creates or replaces the named file; an empty name is "Bad file specification", a file that
// cannot be created stops the program. A regular file is locked (flock) while it is open: one that
// another program run has open this way stops the program before it is changed.
OutputChannel open_output(std::string_view stored_name);
// Whether the named file (blanks at both ends removed) is the file `open` writes.
bool names_open_file(const OutputChannel& open, std::string_view stored_name);
// Flushes and closes; a write that failed stops the program.
void close_output(OutputChannel& out);

// Closes the channel when the stage that opened it ends, also when a failure thrown by fatal()
// leaves the stage.
struct InputCloser {
  InputChannel& in;
  ~InputCloser() { close_input(in); }
};

// Closes a file still open when a failure leaves the stage that opened it; the failure is already
// being reported, so nothing is checked. The normal path calls close_output.
struct OutputCloser {
  OutputChannel& out;
  ~OutputCloser() {
    if (out.owns_file && out.file != nullptr) std::fclose(out.file);
    out.file = nullptr;
  }
};

// The next line of the channel, without its line feed and carriage returns; false at the end.
bool next_line(InputChannel& in, std::string& line);

// Where a reading failure of an input channel happened.
enum class ReadPlace {
  line,      // on the line being read (in.line_number)
  past_end,  // after the last line
};

// Stops the program with "error reading <label> <where>: <text>". For the answers <where> is
// "(<question>: '<shown>')", for a file "line N ('<shown>')" or "after line N"; the shown text
// (the value that failed, when given) is cut to 60 bytes and escaped.
[[noreturn]] void fail_reading(const InputChannel& in, std::string_view text,
                               ReadPlace place = ReadPlace::line,
                               std::optional<std::string_view> shown = std::nullopt);

// Writes `line` followed by a carriage return and a line feed.
void write_line(OutputChannel& out, std::string_view line);

inline void write_record(OutputChannel& out, const FreeFormRecord& record) {
  write_line(out, record.line);
}

// A record of one text item alone: a prompt.
void write_text_record(OutputChannel& out, std::string_view text);

// Makes what was written so far visible to a reader at once (prompts, progress lines). A failure
// is only noted in `error`: the screen failing does not stop the runs (see the end of the
// dialogue).
void flush_output(OutputChannel& out);

}  // namespace xpassign
