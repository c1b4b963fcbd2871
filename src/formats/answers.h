// The dialogue's answers (numbered as in control/answer_numbers.h): written for a prepared
// folder, and read as the program reads them, with the lines that each answer took, so that the
// ensemble can replace some answers and keep every other byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xpassign {

// The bytes of whole lines of the answers text that one read took (blank lines skipped before a
// value included).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Answers {
  std::string path;  // as named on the command line, for messages
  std::string text;
  std::string sequence_file;  // 20 characters, as the program stores them
  Span sequence_span;
  std::int32_t nspec = 0;
  std::vector<std::string> crosspeak_file;
  std::vector<Span> crosspeak_span;
  std::string connection_file;
  Span connection_span;
  std::int32_t seed = 0;
  Span seed_span;
  std::int32_t nstep = 0;
  std::int32_t nattempt = 0;
  std::int32_t nrun = 0;
  std::string base_name;  // 5 characters
  Span base_span;
  std::string misc_name;  // 20 characters
  Span misc_span;
};

// The answers of one program run, to be written one a line in the dialogue's order.
struct AnswerValues {
  std::string sequence_file;
  std::vector<std::string> crosspeak_files;  // one a data set
  std::string connection_file;
  std::int32_t seed = 0;
  float weight[4][2] = {};  // initial and final w1 .. w4
  std::int32_t nstep = 0;
  std::int32_t nattempt = 0;
  std::int32_t nrun = 0;
  std::string base_name;
  std::string misc_name;
};

std::string answers_file_text(const AnswerValues& answers);

// Reads the answers as the program does, with the program's own readers. An answer the program
// could not read is an error naming the answer, the file and the line.
Answers read_answers(const std::string& path, const std::string& text);

// The 1-based line of the answers text on which a span starts.
std::size_t line_of(const std::string& text, std::size_t offset);

// One replaced answer: the lines of `span` become the single line `line`.
struct Replacement {
  Span span;
  std::string line;
};

// The text with each span's lines replaced by its line (ended as the span's last line was: CR LF,
// LF, or nothing at the end of the text). Spans are in text order and do not overlap.
std::string replace_answers(const std::string& text, std::vector<Replacement> replacements);

}  // namespace xpassign
