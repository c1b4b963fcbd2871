// The STAR parser, the NEF and NMR-STAR readers on it, and the writer: whatever parses is written
// and read back with the same content, and written again to the same bytes.
// fuzz-uses: src/peaklists
#include <cmath>
#include <stdexcept>

#include "harness.h"
#include "peaklists/nef_reader.h"
#include "peaklists/nmrstar_reader.h"
#include "peaklists/star.h"
#include "peaklists/star_writer.h"

using namespace xpassign;
using namespace xpassign::peaks;

namespace {

// Counts line feeds, carriage returns and the pair of both as one break each: in a pair the
// carriage return is skipped and the line feed counts. The start at 1 is for the text after the
// last break, so "a\r\nb\rc" gives 3 and empty input 1.
int count_lines(std::string_view bytes) {
  int lines = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      ++lines;
  }
  return lines;
}

// The bound is the real number of lines, so an error one line past the end is already a finding.
void check_error(const FatalError& e, int lines) {
  if (std::string_view(e.what()).empty()) fuzz::violated("an empty error message");
  if (e.file != "f" || e.line_number < 0 || e.line_number > lines) {
    fuzz::violated("an error outside the file: line " + std::to_string(e.line_number) + ": " +
                   e.what());
  }
}

void check_lists(const PeakFile& peaks) {
  for (const PeakList& list : peaks.lists) {
    for (const Peak& p : list.peaks) {
      if (p.position.size() != list.nucleus.size() ||
          p.position_text.size() != list.nucleus.size() ||
          p.assignment.size() != list.nucleus.size()) {
        fuzz::violated("a peak whose values do not fit its dimensions");
      }
      for (double v : p.position) {
        if (!std::isfinite(v)) fuzz::violated("a peak with a position that is no number");
      }
    }
  }
  // A FatalError thrown by select_chain lands in read_peaks like one of the reader, which is why
  // it is given the same file name "f".
  for (const std::string& chain : peaks.chains) {
    if (select_chain(peaks, chain, "f").empty()) fuzz::violated("a listed chain without residues");
  }
}

// The reader comes as a callable so that it runs inside the try; a finished PeakFile as argument
// would let its error escape.
template <class Read>
void read_peaks(Read read, int lines) {
  try {
    check_lists(read());
  } catch (const FatalError& e) {
    check_error(e, lines);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("star");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int lines = count_lines(bytes);
  StarFile star;
  try {
    star = parse_star(bytes, "f");
  } catch (const FatalError& e) {
    check_error(e, lines);
    // Input that does not parse ends here, since all later steps work on the parsed content.
    return 0;
  }
  read_peaks([&] { return read_nef(star, "f"); }, lines);
  read_peaks([&] { return read_nmrstar(star, "f"); }, lines);
  std::string written;
  try {
    written = write_star(star);
  } catch (const std::invalid_argument& e) {
    fuzz::violated(std::string("a parsed file could not be written: ") + e.what());
  }
  StarFile again;
  try {
    // Another file name than "f" goes in; this error is not for check_error, because text from the
    // writer has to parse.
    again = parse_star(written, "written");
  } catch (const FatalError& e) {
    fuzz::violated("the written file does not parse: line " + std::to_string(e.line_number) + ": " +
                   e.what());
  }
  if (!same_content(star, again)) fuzz::violated("the written file reads back with other content");
  // Equal content alone would let through a writer whose layout or quoting changes from round to
  // round; the second writing must match the first byte for byte.
  if (write_star(again) != written) fuzz::violated("writing the read-back file gives other bytes");
  return 0;
}
