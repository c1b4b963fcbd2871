// Writing lines: free-form records, fixed-field records, output files. Every line ends CR LF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace xpassign {

// Standard output or an opened output file.
struct OutputChannel {
  std::FILE* file = nullptr;
  std::string label;  // how error lines name the channel: "standard output" or "file 'x.txt'"
  bool owns_file = false;
};

OutputChannel stdout_channel();

// Creates or replaces the named file. The name is the stored text without the blanks at both
// ends; an empty name is "Bad file specification"; a file that cannot be created stops the program.
OutputChannel open_output(std::string_view stored_name);
// Whether the named file (blanks at both ends removed) is the file `open` writes.
bool names_open_file(const OutputChannel& open, std::string_view stored_name);

// Flushes and closes; a write that failed stops the program.
void close_output(OutputChannel& out);

// Closes a file still open when a failure thrown by fatal() leaves the stage that opened it; the
// failure is already being reported, so nothing is checked. The normal path calls close_output.
struct OutputCloser {
  OutputChannel& out;
  ~OutputCloser() {
    if (out.owns_file && out.file != nullptr) std::fclose(out.file);
    out.file = nullptr;
  }
};

// Writes `line` followed by a carriage return and a line feed.
void write_line(OutputChannel& out, std::string_view line);

// A free-form record: one blank, then the items by their kinds.
struct FreeFormRecord {
  std::string line = " ";
  bool after_number = false;
};

void add_text(FreeFormRecord& record, std::string_view text);
void add_integer(FreeFormRecord& record, std::int32_t value);
void add_real(FreeFormRecord& record, float value);
inline void write_record(OutputChannel& out, const FreeFormRecord& record) {
  write_line(out, record.line);
}

// A record of one text item alone: a prompt.
void write_text_record(OutputChannel& out, std::string_view text);

// Fixed fields, appended to `line` with nothing between them.
void add_text_field(std::string& line, std::string_view text, int width);
void add_integer_field(std::string& line, std::int32_t value, int width);
void add_real_field(std::string& line, float value, int width, int decimals);

// The characters of a real in a free-form record, its leading blanks or minus sign included.
void append_free_form_real(std::string& out, float value);
// A real rounded to `decimals` places, right-justified in `width` characters, or asterisks (also
// for negative `decimals`). A width of 0 or less writes nothing, in every fixed field.
void append_fixed_real(std::string& out, float value, int width, int decimals);

}  // namespace xpassign
