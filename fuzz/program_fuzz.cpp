// The whole program from in-memory answers and files written into a scratch folder, so that every
// stage is reached. An input is a series of sections separated by lines "~~": the answers, then
// the files seq.txt, p1.txt, p2.txt, p3.txt and conn.txt (missing sections are missing files).
// The answers are tamed before the run: every run of digits is cut to its first digit, so that no
// count of steps, attempts or runs exceeds 9, and slashes become bars, so that every file named
// lies in the scratch folder.
#include <filesystem>

#include "control/dialogue.h"
#include "harness.h"
#include "io/fatal.h"
#include "io/text.h"

using namespace xpassign;

namespace {

std::string tame_answers(std::string_view answers) {
  std::string out;
  bool in_digits = false;
  for (char c : answers) {
    const bool digit = is_digit(c);
    if (digit && in_digits) continue;
    in_digits = digit;
    out.push_back(c == '/' || c == '\\' ? '|' : c);
  }
  return out;
}

// Output files hold whole lines, each ending in a carriage return and a line feed.
void check_outputs(const std::vector<std::string_view>& sections) {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    bool input = false;
    for (std::size_t i = 1; i < sections.size() && i <= 5; ++i)
      input = input || name == fuzz::program_files[i - 1];
    if (input || !entry.is_regular_file()) continue;
    std::string content(entry.file_size(), '\0');
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) continue;
    const std::size_t n = std::fread(content.data(), 1, content.size(), f);
    std::fclose(f);
    content.resize(n);
    if (!content.empty() && content.back() != '\n') fuzz::violated(name + " ends inside a line");
    for (std::size_t i = 0; i < content.size(); ++i) {
      if (content[i] == '\n' && (i == 0 || content[i - 1] != '\r')) {
        fuzz::violated(name + " has a line without its carriage return");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("program");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> sections =
      fuzz::put_program_input(std::string_view(reinterpret_cast<const char*>(data), size));
  if (sections.empty()) return -1;
  const std::string answers_text = tame_answers(sections[0]);
  InputChannel answers = fuzz::memory_channel(answers_text, "standard input");

  fuzz::begin_tracking();
  try {
    if (run_program(answers, fuzz::screen_sink()) != 0) fuzz::violated("exit status not 0");
  } catch (const FatalError& e) {
    const std::string_view what = e.what();
    for (char c : e.line) {
      if (static_cast<unsigned char>(c) < 0x20) fuzz::violated("an unescaped control byte");
    }
    if (what.rfind("xpassign: ", 0) != 0) fuzz::violated("error report without the program name");
    // Only a file left open by an earlier input can hold a lock in this one process. The reason
    // ends the line; a file name that merely holds the words is quoted before its own reason.
    if (what.ends_with(": it is being written by another program run")) {
      fuzz::violated("an output file of an earlier input is still open");
    }
  }
  fuzz::end_tracking();  // closes, and so keeps, whatever a stopped run had written
  fuzz::close_memory_channel(answers);
  check_outputs(sections);
  return 0;
}
