// The free-form reader over arbitrary bytes. The first line of an input names the items of every
// read ("i r t20": integer, real, text of width 20); the rest is the channel, read again and again
// with that list until it fails or runs out.
#include <cstring>

#include "harness.h"
#include "io/fatal.h"
#include "io/text.h"

using namespace xpassign;

namespace {

// Parallel lists: kinds[k] and widths[k] describe item k of a read.
struct Layout {
  std::vector<char> kinds;
  std::vector<int> widths;
};

// Turns "i r t20" into the kinds i, r, t with the widths 0, 0, 20. Other characters are skipped
// together with the digits after them, so "x5i" yields a single integer item.
Layout parse_layout(std::string_view line) {
  Layout layout;
  std::size_t i = 0;
  while (i < line.size() && layout.kinds.size() < 64) {
    const char kind = line[i++];
    int width = 0;
    while (i < line.size() && is_digit(line[i])) {
      // The cap applies at each digit, so a long number cannot overflow: "9999" goes 9, 99, 300,
      // 300.
      width = std::min(width * 10 + (line[i++] - '0'), 300);
    }
    if (kind == 'i' || kind == 'r' || kind == 't') {
      layout.kinds.push_back(kind);
      layout.widths.push_back(width);
    }
  }
  if (layout.kinds.empty()) layout = {{'i', 'r', 't'}, {0, 0, 20}};
  return layout;
}

// One printable line: the channel, where, then one of the reader's failure texts.
void check_message(const FatalError& e) {
  const std::string& line = e.line;
  for (char c : line) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and would
    // wrongly count as control bytes.
    if (static_cast<unsigned char>(c) < 0x20) fuzz::violated("an unescaped control byte: " + line);
  }
  for (std::string_view text :
       {"Attempt to read past end of file", "Illegal character in numeric input",
        "Integer out of range in numeric input", "Out of memory"}) {
    if (e.reason != text) continue;
    if (line.rfind("xpassign: error reading fuzz input ", 0) == 0 &&
        line.size() > text.size() + 2 &&
        line.compare(line.size() - text.size() - 2, std::string::npos, ": " + e.reason) == 0) {
      return;
    }
  }
  fuzz::violated("unexpected error report: " + line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("free_form");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = bytes.find('\n');
  // With no line feed eol is npos, the largest value, so the minimum takes at most the first 100
  // bytes as the layout.
  const Layout layout = parse_layout(bytes.substr(0, std::min(eol, std::size_t{100})));
  // The npos case needs its own branch, since npos + 1 wraps to 0 and would make the whole input
  // the body.
  const std::string_view body = eol == std::string_view::npos ? "" : bytes.substr(eol + 1);

  const std::size_t n = layout.kinds.size();
  // The three vectors have their final size before items are made from their elements; growing
  // them later would move the targets that the reads fill.
  std::vector<std::int32_t> integers(n, 77);
  std::vector<float> reals(n, 7.5f);
  std::vector<std::string> texts(n);
  std::vector<ReadItem> items;
  for (std::size_t k = 0; k < n; ++k) {
    // Filling each text to its width lets the size check below hold also for an item that a read
    // leaves untouched.
    texts[k].assign(static_cast<std::size_t>(layout.widths[k]), '#');
    if (layout.kinds[k] == 'i') items.push_back(integer_item(integers[k]));
    if (layout.kinds[k] == 'r') items.push_back(real_item(reals[k]));
    if (layout.kinds[k] == 't') items.push_back(text_item(texts[k], layout.widths[k]));
  }

  InputChannel in = fuzz::memory_channel(body);
  try {
    // The limit ends inputs whose reads keep succeeding; others leave the loop through FatalError,
    // which also reports the end of the data.
    for (int read = 0; read < 32; ++read) {
      free_form_read(in, items);
      for (std::size_t k = 0; k < n; ++k) {
        if (texts[k].size() != static_cast<std::size_t>(layout.widths[k])) {
          fuzz::violated("a text item does not hold exactly its width");
        }
        if (texts[k].find('\n') != std::string::npos) fuzz::violated("a line feed in a text");
      }
    }
  } catch (const FatalError& e) {
    check_message(e);
  }
  fuzz::close_memory_channel(in);
  return 0;
}
