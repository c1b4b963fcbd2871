// The consensus's readers of a prepared folder's connection table and of the refinement's margin
// table on arbitrary bytes (the first byte picks which, the second the residues the margins must
// hold): a fault is an error, and what they accept holds what they promise.
// fuzz-uses: src/consensus/evidence.cpp src/consensus/consensus.cpp src/consensus/mapping.cpp
// fuzz-uses: src/formats src/peaklists
#include <cmath>

#include "consensus/evidence.h"
#include "harness.h"
#include "io/fatal.h"

using namespace xpassign;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("evidence");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  try {
    if (data[0] % 2 == 0) {
      (void)read_connection_text(text, "connect.txt");
    } else {
      const int nres = data[1] % 8;
      const std::vector<Margin> margins = read_margin_text(text, "refinement.tsv", nres);
      if (static_cast<int>(margins.size()) != nres) fuzz::violated("a table of another length");
      for (const Margin& m : margins) {
        if (m.record < 0 || !(m.margin >= 0)) fuzz::violated("a negative record or margin");
      }
    }
  } catch (const FatalError&) {
  }
  return 0;
}
