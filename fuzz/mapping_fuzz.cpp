// The mapping of a prepared folder on arbitrary bytes: a fault is an error, and what it
// accepts holds the tables it promises.
// fuzz-uses: src/consensus/mapping.cpp src/formats/result_files.cpp src/formats/crosspeak_file.cpp
// fuzz-uses: src/peaklists
#include "consensus/mapping.h"
#include "harness.h"
#include "io/fatal.h"

using namespace xpassign;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("mapping");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Mapping m;
  try {
    m = read_mapping({reinterpret_cast<const char*>(data), size}, "mapping.tsv");
  } catch (const FatalError&) {
    return 0;
  }
  for (const MappedPeak& peak : m.peaks) {
    if (peak.set < 1 || peak.set > static_cast<int>(m.sets.size()) || peak.record < 1 ||
        peak.row < 1 || peak.atoms.empty()) {
      fuzz::violated("a peak row outside its tables");
    }
    for (const MappedAtom& atom : peak.atoms) {
      if (atom.name.empty() || position_of(peak, atom) == ".")
        fuzz::violated("an atom without position");
    }
  }
  return 0;
}
