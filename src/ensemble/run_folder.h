// What every program run of an ensemble finds in its own folder: the answers, with the seed
// replaced, and a copy of each input file under a name that the answers reach from there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/answers.h"

namespace xpassign {

// The files the ensemble itself keeps in a run folder.
inline constexpr const char* run_answers_file = "answers.txt";
inline constexpr const char* run_screen_file = "screen.txt";
inline constexpr const char* run_error_file = "error.txt";

struct InputFile {
  std::string what;              // for messages: "the crosspeak file of data set 2"
  std::string answered;          // the name the answers give, blanks at both ends removed
  std::filesystem::path source;  // the file copied into every run folder
  std::string run_name;          // its name in a run folder
  std::string generated;         // the name used when the answered one cannot serve
  Span span;                     // the answer's lines
  bool free_form = false;        // the answer is one word of a free-form read
};

struct RunLayout {
  std::vector<InputFile> inputs;  // the sequence file, the crosspeak files, the connection table
  std::vector<std::string> output_dirs;   // folders the outputs need in a run folder
  std::vector<std::string> result_names;  // every result file, relative to a run folder
};

// Checks the files the answers name, relative to `input_dir`: every input must be a file, every
// output must stay inside the run folder and clash with no other file there. A relative input
// name that stays inside the folder keeps its name; any other gets a name beginning ".in-" and its
// answer is rewritten. Failures are errors naming the answers' line.
RunLayout plan_run_layout(const Answers& answers, const std::filesystem::path& input_dir);

// Gives the input `index` another source (a changed crosspeak file), renaming inputs whose
// names would now hold different files.
void set_input_source(RunLayout& layout, std::size_t index, const std::filesystem::path& source);

// The answers of one program run: the seed replaced, renamed inputs rewritten.
std::string run_answers(const Answers& answers, const RunLayout& layout, std::int32_t seed);

// Makes `folder` afresh (removing an earlier one of that name) with the answers and the inputs.
void prepare_run_folder(const std::filesystem::path& folder, const RunLayout& layout,
                        const std::string& answers_text);

}  // namespace xpassign
