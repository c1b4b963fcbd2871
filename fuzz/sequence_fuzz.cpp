// The sequence stage over an arbitrary sequence file, against an independent reading of the codes.
#include "control/dialogue.h"
#include "harness.h"
#include "io/fatal.h"

using namespace xpassign;

namespace {

// Every character but blanks, tabs and commas is a code; a slash ends its line; carriage returns
// are no characters; a last line without its line feed counts like the others.
std::string expected_codes(std::string_view bytes) {
  std::string codes;
  bool line_ended = false;
  for (char c : bytes) {
    if (c == '\n') {
      line_ended = false;
    } else if (line_ended || c == '\r' || c == ' ' || c == '\t' || c == ',') {
      continue;
    } else if (c == '/') {
      line_ended = true;
    } else {
      codes.push_back(c);
    }
  }
  return codes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("sequence");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::reset_folder();
  fuzz::put_file("seq.txt", bytes);
  const std::string codes = expected_codes(bytes);

  InputChannel answers = fuzz::memory_channel("seq.txt\n");
  Dialogue d{answers, fuzz::screen_sink(), {}, {}, {}};
  const Model& model = d.model;
  fuzz::begin_tracking();
  try {
    ask_sequence(d);
    if (codes.size() > 500) fuzz::violated("more than 500 codes were accepted");
    if (model.sequence != codes || model.nres != static_cast<std::int32_t>(codes.size())) {
      fuzz::violated("the sequence differs from the codes of the file");
    }
  } catch (const FatalError& e) {
    if (codes.size() <= 500) fuzz::violated(std::string("a good sequence failed: ") + e.what());
    if (e.reason != "more than 500 residue codes" ||
        e.line.rfind("xpassign: error reading file 'seq.txt' line ", 0) != 0) {
      fuzz::violated(std::string("unexpected error report: ") + e.what());
    }
  }
  fuzz::end_tracking();
  fuzz::close_memory_channel(answers);
  return 0;
}
