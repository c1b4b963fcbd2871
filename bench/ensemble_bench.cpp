// Wall time of xpassign-ensemble for 1 and more jobs: the same eight program runs of the
// ubiquitin example (200 steps of 40000 attempts, one run each) made J at a time.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int runs = 8;

// A scratch folder with the example's inputs and short answers, made once.
const fs::path& example_folder() {
  static const fs::path folder = [] {
    const fs::path dir =
        fs::temp_directory_path() / ("xpassign-ensemble-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const char* name : {"seq.txt", "peaks1.txt", "peaks2.txt", "conn.txt"})
      fs::copy_file(fs::path(XPASSIGN_UBIQUITIN_DIR) / name, dir / name,
                    fs::copy_options::overwrite_existing);
    std::ofstream(dir / "answers.txt")
        << "seq.txt\n2\npeaks1.txt\npeaks2.txt\nconn.txt\n12345\n0.1 5.0\n0.1 5.0\n0.1 3.0\n"
           "0.1 3.0\n200 40000\n1\nrslt_\nmisc.txt\n";
    return dir;
  }();
  return folder;
}

void BM_Ensemble(benchmark::State& state) {
  const auto jobs = state.range(0);
  const std::string command = "cd '" + example_folder().string() + "' && '" +
                              XPASSIGN_ENSEMBLE_EXE + "' --runs " + std::to_string(runs) +
                              " --jobs " + std::to_string(jobs) +
                              " --seed 1 --out out answers.txt > /dev/null 2>&1";
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the ensemble failed");
      break;
    }
  }
  state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * runs,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ensemble)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The same eight program runs one after the other without the ensemble: what it adds to one job.
void BM_PlainRuns(benchmark::State& state) {
  const std::string program = (fs::path(XPASSIGN_ENSEMBLE_EXE).parent_path() / "xpassign").string();
  const std::string command =
      "cd '" + example_folder().string() + "' && '" + program + "' < answers.txt > /dev/null 2>&1";
  for (auto _ : state) {
    for (int i = 0; i < runs; ++i) {
      if (std::system(command.c_str()) != 0) {
        state.SkipWithError("the program failed");
        return;
      }
    }
  }
  state.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * runs,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainRuns)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(example_folder(), ec);
}
