// The checker of answers and files, from in-memory answers and files written into a scratch
// folder, laid out as for the program target: sections separated by lines "~~", the answers,
// then seq.txt, p1.txt, p2.txt, p3.txt and conn.txt. Slashes in the answers become bars, so that
// every file named lies in the scratch folder. Every warning is one line, a failure is the
// program's one error line, and nothing is written.
// fuzz-uses: src/check
#include <filesystem>

#include "check/check.h"
#include "harness.h"
#include "io/fatal.h"

using namespace xpassign;

namespace {

std::size_t files_in_folder() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) n += entry.exists() ? 1 : 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("check");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> sections =
      fuzz::put_program_input(std::string_view(reinterpret_cast<const char*>(data), size));
  if (sections.empty()) return -1;
  const std::size_t files_before = files_in_folder();
  std::string answers_text(sections[0]);
  for (char& c : answers_text) c = c == '/' || c == '\\' ? '|' : c;
  InputChannel answers = fuzz::memory_channel(answers_text, "standard input");

  fuzz::begin_tracking();
  try {
    for (const std::string& warning : check_answers(answers, fuzz::screen_sink(), "answers")) {
      if (warning.empty() || warning.find('\n') != std::string::npos)
        fuzz::violated("a warning that is not one line: " + warning);
    }
  } catch (const FatalError& e) {
    if (e.line.find('\n') != std::string::npos) fuzz::violated("error report of several lines");
    if (e.line.rfind("xpassign: ", 0) != 0) fuzz::violated("error report without the program name");
  }
  fuzz::end_tracking();
  fuzz::close_memory_channel(answers);
  if (files_in_folder() != files_before) fuzz::violated("the check wrote a file");
  return 0;
}
