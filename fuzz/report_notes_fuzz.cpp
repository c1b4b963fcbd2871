// The prepared folder's report.txt on arbitrary bytes, as the report page reads it: whatever it
// holds, the notes are lines of its own, the carbon window stays a sane width, and the page made
// with them closes every block it opens.
// fuzz-uses: src/consensus/html_report.cpp src/consensus/consensus.cpp
// fuzz-uses: src/consensus/consensus_report.cpp src/consensus/mapping.cpp src/formats
// fuzz-uses: src/peaklists
#include <string>

#include "consensus/html_report.h"
#include "harness.h"

using namespace xpassign;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("report_notes");
  return 0;
}

namespace {

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const PrepareNotes notes = prepare_notes_from_text(text);
  if (!(notes.carbon_tolerance > 0 && notes.carbon_tolerance < 10))
    fuzz::violated("a carbon window outside (0, 10) ppm");
  for (const std::string* block : {&notes.tolerances, &notes.warnings, &notes.listings})
    if (block->size() > text.size() + 1) fuzz::violated("notes longer than the report");
  Consensus consensus;
  const std::string page = html_report(consensus, Mapping{}, 0.8, notes);
  if (count(page, "<pre>") != count(page, "</pre>") ||
      count(page, "<details>") != count(page, "</details>") ||
      page.find("<script") != std::string::npos)
    fuzz::violated("a page whose blocks do not close");
  return 0;
}
