// The readers of the program's own formats that read back what another step wrote, on arbitrary
// bytes (the first byte picks which): the run log's summary lines and a prepared crosspeak file's
// values. Nothing is refused here; what they return holds what they promise.
// fuzz-uses: src/formats/run_log_summary.cpp src/formats/crosspeak_file.cpp src/peaklists
#include <cmath>

#include "formats/crosspeak_file.h"
#include "formats/run_log_summary.h"
#include "harness.h"
#include "io/fatal.h"

using namespace xpassign;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("formats");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] % 2 == 0) {
      for (const RunSummary& run : read_run_summaries(text))
        if (run.result_file.size() > text.size()) fuzz::violated("a name longer than the log");
      return 0;
    }
    const CrosspeakFileValues file = read_crosspeak_values(text);
    if (file.values.empty()) return 0;
    if (file.npeak < 0 || file.nshift < 0 || file.values.size() != std::size_t(file.npeak) ||
        file.tolerances.size() != file.values.size() || file.labels.size() != file.values.size())
      fuzz::violated("values that do not match the counts");
    for (std::size_t k = 0; k < file.values.size(); ++k)
      if (file.values[k].size() != std::size_t(file.nshift) ||
          file.tolerances[k].size() != std::size_t(file.nshift))
        fuzz::violated("a crosspeak with another number of values");
  } catch (const FatalError&) {
  }
  return 0;
}
