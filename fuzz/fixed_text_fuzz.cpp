// The line splitting and the fixed-width text reader over arbitrary bytes, against an independent
// cut of the same bytes into lines. The first byte chooses the widths of the reads.
#include "harness.h"
#include "io/fatal.h"

using namespace xpassign;

namespace {

// Lines end at line feeds; carriage returns are dropped; a last line without its line feed
// counts when it holds a character other than a carriage return.
std::vector<std::string> expected_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool any = false;
  for (char c : bytes) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      any = false;
    } else if (c != '\r') {
      line.push_back(c);
      any = true;
    }
  }
  if (any) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("fixed_text");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int widths[4] = {data[0] & 31, 20, 5, (data[0] >> 5) * 7};
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> lines = expected_lines(body);

  InputChannel in = fuzz::memory_channel(body);
  std::size_t i = 0;
  try {
    for (;; ++i) {
      const int width = widths[i % 4];
      const std::string text = fixed_text_read(in, width);
      if (i >= lines.size()) fuzz::violated("a line was read past the last one");
      std::string want = lines[i].substr(0, static_cast<std::size_t>(width));
      want.resize(static_cast<std::size_t>(width), ' ');
      if (text != want) fuzz::violated("fixed-width text differs from the line");
    }
  } catch (const FatalError& e) {
    if (i != lines.size()) fuzz::violated("the end of input came too early");
    const std::string where =
        lines.empty() ? "(empty)" : "after line " + std::to_string(lines.size());
    if (e.line !=
        "xpassign: error reading fuzz input " + where + ": Attempt to read past end of file") {
      fuzz::violated(std::string("unexpected error report: ") + e.what());
    }
  }
  fuzz::close_memory_channel(in);
  return 0;
}
