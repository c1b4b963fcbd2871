// Reading speed of the peak-list readers on generated files of growing size: the time per byte
// must stay flat (the readers are linear in the size of the file).
#include <benchmark/benchmark.h>

#include <string>

#include "peaklists/nef_reader.h"
#include "peaklists/sparky_reader.h"

namespace {

using namespace xpassign::peaks;

// A NEF file of one HNCA spectrum with npeak peaks and a quoted, a null and a text-field value.
std::string nef_text(int npeak) {
  std::string t =
      "data_bench\nsave_nef_nmr_spectrum_hnca\n"
      "   _nef_nmr_spectrum.sf_category nef_nmr_spectrum\n"
      "   _nef_nmr_spectrum.experiment_type 'HNCA'\n"
      "   _nef_nmr_spectrum.comment\n;\nfree text\n;\n"
      "   loop_\n      _nef_spectrum_dimension.dimension_id\n      "
      "_nef_spectrum_dimension.axis_code\n"
      "      1 1H 2 15N 3 13C\n   stop_\n   loop_\n";
  for (const char* tag :
       {"peak_id", "height", "position_1", "position_2", "position_3", "atom_name_1"}) {
    t += std::string("      _nef_peak.") + tag + "\n";
  }
  for (int i = 0; i < npeak; ++i) {
    t += "      " + std::to_string(i + 1) + "  1.5e6  " + std::to_string(7 + (i % 300) * 0.01) +
         "  " + std::to_string(105 + (i % 250) * 0.1) + "  " +
         std::to_string(40 + (i % 200) * 0.1) + "  .\n";
  }
  return t + "   stop_\nsave_\n";
}

std::string sparky_text(int npeak) {
  std::string t = "      Assignment         w1         w2         w3   Data Height\n\n";
  for (int i = 0; i < npeak; ++i) {
    t += "            ?-?-?    " + std::to_string(40 + (i % 200) * 0.1) + "    " +
         std::to_string(105 + (i % 250) * 0.1) + "    " + std::to_string(7 + (i % 300) * 0.01) +
         "    35212224\n";
  }
  return t;
}

void BM_ReadNef(benchmark::State& state) {
  const std::string text = nef_text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(read_nef(text, "bench.nef"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadNef)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

void BM_ReadSparky(benchmark::State& state) {
  const std::string text = sparky_text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(read_sparky(text, "bench.list", Experiment::Hnca));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSparky)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
