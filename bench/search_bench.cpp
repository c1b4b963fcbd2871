// Attempts per second of whole annealing runs: the fast scorer beside the plain reference scorer
// on the same data and the same run, the fast search at several protein sizes, and the shipped
// ubiquitin example.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "control/dialogue.h"
#include "control/run_loop.h"
#include "input/connection_reader.h"
#include "input/crosspeak_reader.h"
#include "input/sequence_reader.h"
#include "io/channel.h"
#include "model/model.h"
#include "model/run_parameters.h"
#include "search/anneal.h"
#include "search/random.h"

namespace xpassign {
namespace {

// ---- Synthetic data -----------------------------------------------------------------------

// A generator of its own (splitmix64, Box-Muller), so the data is the same with every library.
struct DataRng {
  std::uint64_t state = 0;
};

std::uint64_t next_u64(DataRng& g) {
  std::uint64_t z = (g.state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

double uniform(DataRng& g) {
  return static_cast<double>(next_u64(g) >> 11) * 0x1.0p-53;
}

double normal(DataRng& g) {
  const double u1 = 1.0 - uniform(g);  // in (0, 1]
  const double u2 = uniform(g);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

std::int32_t below(DataRng& g, std::int32_t n) {
  return static_cast<std::int32_t>(next_u64(g) % static_cast<std::uint64_t>(n));
}

// Residue types with a rough natural frequency and their mean CA and CB shifts (ppm).
struct ResidueType {
  char code;
  double weight;
  double ca;
  double cb;  // < 0: no CB (glycine)
};

constexpr std::array<ResidueType, 20> residue_types = {{
    {'A', 8.3, 52.5, 19.1}, {'R', 5.5, 56.0, 30.9}, {'N', 4.1, 53.1, 38.9}, {'D', 5.5, 54.2, 41.1},
    {'C', 1.4, 58.2, 28.0}, {'Q', 3.9, 55.7, 29.4}, {'E', 6.7, 56.6, 29.9}, {'G', 7.1, 45.1, -1.0},
    {'H', 2.3, 55.0, 29.0}, {'I', 5.9, 61.1, 38.8}, {'L', 9.6, 55.1, 42.4}, {'K', 5.8, 56.2, 33.1},
    {'M', 2.4, 55.4, 32.9}, {'F', 3.9, 57.7, 39.6}, {'P', 4.7, 63.3, 32.1}, {'S', 6.6, 58.3, 63.8},
    {'T', 5.3, 61.8, 69.8}, {'W', 1.1, 57.5, 29.6}, {'Y', 2.9, 57.9, 38.8}, {'V', 6.9, 62.2, 32.9},
}};

enum Nucleus { nuc_h, nuc_n, nuc_ca, nuc_cb, nuc_co, nuc_ha, nnuc };

constexpr float absent = 9999.0f;

// Every data set has four value columns: H and N of residue i, then two other nuclei of residue
// i (intra-residue experiments) or of residue i - 1 (sequential ones).
struct SetLayout {
  std::int32_t carbon_step;  // 0: columns 3 and 4 of residue i; -1: of residue i - 1
  Nucleus carbon[2];
};

constexpr std::array<SetLayout, 6> set_layouts = {{
    {0, {nuc_ca, nuc_cb}},   // HN, N, CA(i), CB(i)
    {-1, {nuc_ca, nuc_cb}},  // HN, N, CA(i-1), CB(i-1)
    {-1, {nuc_co, nuc_ca}},  // HN, N, C'(i-1), CA(i-1)
    {0, {nuc_co, nuc_ca}},   // HN, N, C'(i), CA(i)
    {0, {nuc_ha, nuc_ca}},   // HN, N, HA(i), CA(i)
    {-1, {nuc_ha, nuc_ca}},  // HN, N, HA(i-1), CA(i-1)
}};

// The rows of the first nspec layouts: H and N of data set 1 with those of every other set at
// the same residue, and every nucleus two sets share, at the residue step their layouts imply.
std::vector<ConnectionRow> synthetic_rows(std::int32_t nspec) {
  std::vector<ConnectionRow> rows;
  for (std::int32_t b = 2; b <= nspec; ++b)
    rows.push_back({1, b, 1, 1, 0}), rows.push_back({1, b, 2, 2, 0});
  for (std::int32_t a = 1; a <= nspec; ++a) {
    for (std::int32_t b = a + 1; b <= nspec; ++b) {
      const SetLayout& la = set_layouts[static_cast<std::size_t>(a - 1)];
      const SetLayout& lb = set_layouts[static_cast<std::size_t>(b - 1)];
      for (std::int32_t i = 0; i < 2; ++i) {
        for (std::int32_t j = 0; j < 2; ++j) {
          if (la.carbon[i] != lb.carbon[j]) continue;
          // Residue r of a holds the nucleus of r + step_a; residue r + offset of b the same one.
          rows.push_back({a, b, 3 + i, 3 + j, la.carbon_step - lb.carbon_step});
        }
      }
    }
  }
  return rows;
}

struct TrueShifts {
  std::array<double, nnuc> v;  // < 0: the nucleus does not exist
};

TrueShifts draw_shifts(DataRng& g, const ResidueType& t) {
  const bool gly = t.code == 'G';
  TrueShifts s;
  s.v[nuc_h] = 8.3 + 0.5 * normal(g);
  s.v[nuc_n] = (gly ? 109.0 : 120.5) + 3.5 * normal(g);
  s.v[nuc_ca] = t.ca + 1.5 * normal(g);
  s.v[nuc_cb] = t.cb < 0.0 ? -1.0 : t.cb + 1.5 * normal(g);
  s.v[nuc_co] = (gly ? 174.0 : 176.2) + 1.3 * normal(g);
  s.v[nuc_ha] = (gly ? 3.9 : 4.4) + 0.4 * normal(g);
  return s;
}

const ResidueType& draw_type(DataRng& g) {
  double total = 0.0;
  for (const ResidueType& t : residue_types) total += t.weight;
  double x = uniform(g) * total;
  for (const ResidueType& t : residue_types) {
    if (x < t.weight) return t;
    x -= t.weight;
  }
  return residue_types.back();
}

// A measured value: the true shift with spectrometer noise, now and then lost.
float measured(DataRng& g, double shift, double sd) {
  if (shift < 0.0 || uniform(g) < 0.02) return absent;
  return static_cast<float>(shift + sd * normal(g));
}

constexpr float tolerances[4] = {0.03f, 0.3f, 0.3f, 0.3f};
constexpr double noise_sd[nnuc] = {0.01, 0.1, 0.1, 0.1, 0.1, 0.01};

// A protein of nres residues with nspec data sets (up to 6). Prolines and residue 1 have no amide
// peak, 3% of the other peaks are missing, noise peaks are added (3%, or up to npeak crosspeaks
// a data set), and the peaks are in random order. Each residue has a few candidates (3 to 6): its
// own peak (missed 3% of the time) and the peaks whose carbons most resemble it, as a typing by
// carbon shifts would leave them.
Model make_synthetic_model(std::int32_t nres, std::int32_t nspec, std::uint64_t seed,
                           std::int32_t npeak = 0) {
  DataRng g{seed};
  Model model;
  model.nres = nres;
  std::vector<TrueShifts> truth;
  for (std::int32_t r = 1; r <= nres; ++r) {
    const ResidueType& t = draw_type(g);
    model.sequence.push_back(t.code);
    truth.push_back(draw_shifts(g, t));
  }
  model.nspec = nspec;
  model.connections.rows = synthetic_rows(nspec);

  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    const SetLayout& layout = set_layouts[static_cast<std::size_t>(s - 1)];
    std::string name = "synthetic" + std::to_string(s) + ".txt";
    name.resize(name_width, ' ');
    model.crosspeak_file.push_back(name);

    struct PeakRow {
      std::array<float, 8> v;
      std::int32_t owner;  // 0: a noise peak
    };
    std::vector<PeakRow> rows;
    auto add_peak = [&](const TrueShifts& amide, const TrueShifts& carbons, std::int32_t owner) {
      PeakRow row{{}, owner};
      row.v[0] = measured(g, amide.v[nuc_h], noise_sd[nuc_h]);
      row.v[1] = measured(g, amide.v[nuc_n], noise_sd[nuc_n]);
      for (std::size_t j = 0; j < 2; ++j) {
        const Nucleus n = layout.carbon[j];
        row.v[2 + j] = measured(g, carbons.v[n], noise_sd[n]);
      }
      std::copy(tolerances, tolerances + 4, row.v.begin() + 4);
      rows.push_back(row);
    };
    for (std::int32_t r = 2; r <= nres; ++r) {
      if (model.sequence[static_cast<std::size_t>(r - 1)] == 'P' || uniform(g) < 0.03) continue;
      add_peak(truth[static_cast<std::size_t>(r - 1)],
               truth[static_cast<std::size_t>(r - 1 + layout.carbon_step)], r);
    }
    const std::int32_t nnoise =
        std::max(nres * 3 / 100 + 1, npeak - static_cast<std::int32_t>(rows.size()));
    for (std::int32_t k = 0; k < nnoise; ++k) {
      const TrueShifts fake = draw_shifts(g, draw_type(g));
      add_peak(fake, fake, 0);
    }
    for (std::size_t i = rows.size(); i > 1; --i) {
      std::swap(rows[i - 1],
                rows[static_cast<std::size_t>(below(g, static_cast<std::int32_t>(i)))]);
    }

    SpectrumRecord sp;
    sp.npeak = static_cast<std::int32_t>(rows.size());
    sp.nshift = 4;
    std::vector<std::int32_t> true_peak(static_cast<std::size_t>(nres) + 1, 0);
    for (std::int32_t p = 1; p <= sp.npeak; ++p) {
      const PeakRow& row = rows[static_cast<std::size_t>(p - 1)];
      sp.peak_value.insert(sp.peak_value.end(), row.v.begin(), row.v.end());
      true_peak[static_cast<std::size_t>(row.owner)] = p;
    }
    sp.use_limit.assign(rows.size(), 1);
    sp.peak_label.assign(rows.size(), std::string(label_width, ' '));

    // One list per residue, ascending, then the residues' private slots (all empty here).
    sp.ncand.assign(static_cast<std::size_t>(nres), 0);
    sp.cand_start.assign(static_cast<std::size_t>(nres), 0);
    for (std::int32_t r = 1; r <= nres; ++r) {
      const std::int32_t k = 3 + below(g, 4);
      const std::int32_t t = true_peak[static_cast<std::size_t>(r)];
      // The decoys resemble the residue's own peak, or a prediction of its carbons without one.
      const std::int32_t from = r + layout.carbon_step;
      bool reference = from >= 1;
      float ref[2] = {absent, absent};
      for (std::int32_t j = 0; j < 2 && reference; ++j) {
        const double shift = truth[static_cast<std::size_t>(from - 1)].v[layout.carbon[j]];
        ref[j] = t != 0         ? peak_value(sp, t, 3 + j)
                 : shift >= 0.0 ? static_cast<float>(shift + normal(g))
                                : absent;
      }
      std::vector<std::pair<double, std::int32_t>> by_distance;
      for (std::int32_t p = 1; p <= sp.npeak; ++p) {
        if (p == t) continue;
        double d = uniform(g);  // nothing to resemble: random peaks
        if (reference) {
          d = 0.0;
          for (std::int32_t j = 0; j < 2; ++j) {
            const float v = peak_value(sp, p, 3 + j);
            if (!value_present(ref[j])) {
              d += value_present(v) ? 4.0 : 0.0;
            } else if (!value_present(v)) {
              d += 1.0;
            } else {
              const double e = static_cast<double>(v) - static_cast<double>(ref[j]);
              d += e * e;
            }
          }
        }
        by_distance.emplace_back(d, p);
      }
      std::vector<std::int32_t> list;
      if (t != 0 && uniform(g) >= 0.03) list.push_back(t);  // now and then the typing misses it
      const std::size_t ndecoy = static_cast<std::size_t>(k) - list.size();
      std::partial_sort(by_distance.begin(),
                        by_distance.begin() + static_cast<std::ptrdiff_t>(ndecoy),
                        by_distance.end());
      for (std::size_t c = 0; c < ndecoy; ++c) list.push_back(by_distance[c].second);
      std::sort(list.begin(), list.end());
      sp.cand_start[static_cast<std::size_t>(r - 1)] = static_cast<std::int64_t>(sp.cand.size());
      sp.ncand[static_cast<std::size_t>(r - 1)] = k;
      sp.cand.insert(sp.cand.end(), list.begin(), list.end());
    }
    sp.cand.resize(sp.cand.size() + static_cast<std::size_t>(nres), 0);
    model.spectrum.push_back(std::move(sp));
  }
  return model;
}

// ---- The shipped example, read by the program's own readers --------------------------------

Model load_ubiquitin() {
  const std::string dir = XPASSIGN_UBIQUITIN_DIR;
  Model model;
  InputChannel seq = open_input(dir + "/seq.txt");
  model.sequence = read_sequence_file(seq);
  close_input(seq);
  model.nres = static_cast<std::int32_t>(model.sequence.size());

  model.nspec = 2;
  OutputChannel quiet = open_output("/dev/null");
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    const std::string name = "peaks" + std::to_string(s) + ".txt";
    model.crosspeak_file.push_back(name + std::string(name_width - name.size(), ' '));
    InputChannel file = open_input(dir + "/" + name);
    model.spectrum.push_back(read_crosspeak_file(file));
    close_input(file);
    prepare_data_set(quiet, model, s);
  }
  close_output(quiet);
  InputChannel conn = open_input(dir + "/conn.txt");
  model.connections = read_connection_file(conn, model);
  close_input(conn);
  return model;
}

// ---- The runs ----------------------------------------------------------------------------

// The example's weight schedule (w1, w2 from 0.1 to 5; w3, w4 from 0.1 to 3) over nstep steps.
RunParameters schedule(std::int32_t nstep, std::int32_t nattempt) {
  RunParameters params;
  params.seed = 12345;
  params.p_empty = 0.4f;
  params.w1i = 0.1f, params.w1f = 5.0f;
  params.w2i = 0.1f, params.w2f = 5.0f;
  params.w3i = 0.1f, params.w3f = 3.0f;
  params.w4i = 0.1f, params.w4f = 3.0f;
  params.nstep = nstep;
  params.nattempt = nattempt;
  derive_weight_increments(params);
  params.nrun = 1;
  return params;
}

// One whole run from the same seed, as the program makes it.
void run_from_seed(const Model& model, const SearchSetup& setup, SearchState& state,
                   const RunParameters& params, Scorer scorer) {
  RandomStream stream;
  set_seed(stream, params.seed);
  run_search(model, setup, state, stream, params, scorer);
}

// The peak resident memory of this process so far, in MB.
double peak_memory_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// `nrun` runs are what the setup makes its tables for; one of them is measured.
// The layouts compared: the program's choice, every table in half-bytes, every table one per
// data set and partner cell (none shared), tables where candidate lines would be chosen.
enum class Layout { chosen, nibbles, separate, tables };

void search_benchmark(benchmark::State& st, Model model, RunParameters params, Scorer scorer,
                      std::int32_t nrun = 1, Layout layout = Layout::chosen) {
  params.nrun = nrun;
  const SearchSetup setup = make_search_setup(
      model, params, verdict_budget, layout == Layout::nibbles ? 0 : byte_table_limit,
      layout == Layout::separate ? std::numeric_limits<std::int64_t>::max() : separate_table_limit,
      layout == Layout::chosen ? line_candidates : 0);
  st.counters["table_MB"] =
      static_cast<double>(setup.index.verdict.size() + setup.index.line_storage.size()) / (1 << 20);
  SearchState state;
  for (auto _ : st) {
    run_from_seed(model, setup, state, params, scorer);
    benchmark::DoNotOptimize(state.tally);
  }
  const std::int64_t sweeps = model.nspec > 0 ? params.nattempt / model.nspec : 0;
  const std::int64_t attempts = params.nstep * sweeps * model.nspec;
  st.SetItemsProcessed(st.iterations() * attempts);
  st.counters["attempts"] = static_cast<double>(attempts);  // of one run
  st.counters["per_attempt"] =
      benchmark::Counter(static_cast<double>(st.iterations() * attempts),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Where the run ended: the fraction of cells filled and the good and bad connections.
  st.counters["filled"] =
      static_cast<double>(state.tally.used) / (static_cast<double>(model.nres) * model.nspec);
  st.counters["good"] = state.tally.good;
  st.counters["bad"] = state.tally.bad;
  st.counters["peak_MB"] = peak_memory_mb();

  // Both scorers must take the very same path; a difference makes the comparison meaningless.
  if (scorer == Scorer::plain) {
    SearchState fast;
    run_from_seed(model, setup, fast, params, Scorer::fast);
    if (fast.a.cells != state.a.cells || !(fast.tally == state.tally)) {
      st.SkipWithError("the fast and the plain search ended in different states");
    }
  }
}

// Attempts per step grow with the protein so every size gets the same search effort per residue.
constexpr std::int32_t synthetic_steps = 100;
constexpr std::int32_t attempts_per_residue = 50;

const char* scorer_name(Scorer scorer) {
  return scorer == Scorer::fast ? "fast" : "plain";
}

void register_synthetic(std::int32_t nres, std::int32_t nspec, Scorer scorer,
                        Layout layout = Layout::chosen) {
  const char* variant = layout == Layout::nibbles    ? "-nibbles"
                        : layout == Layout::separate ? "-separate"
                        : layout == Layout::tables   ? "-tables"
                                                     : "";
  const std::string name = std::string("search/") + scorer_name(scorer) + variant +
                           "/sets:" + std::to_string(nspec) + "/residues:" + std::to_string(nres);
  // The data is made when the benchmark runs, so a filtered-out benchmark costs nothing.
  benchmark::RegisterBenchmark(name.c_str(), [nres, nspec, scorer, layout](benchmark::State& st) {
    search_benchmark(st, make_synthetic_model(nres, nspec, 20240611u),
                     schedule(synthetic_steps, attempts_per_residue * nres), scorer, 1, layout);
  })->Unit(benchmark::kMillisecond);
}

// One residue whose one candidate may never be used (use limit 0): no attempt finds a permitted
// move, and each is skipped after a few fruitless draws and the check that none exists.
void register_no_move() {
  benchmark::RegisterBenchmark("search/fast/no-permitted-move/2000", [](benchmark::State& st) {
    Model model;
    model.nres = 1;
    model.sequence = "G";
    model.nspec = 1;
    model.crosspeak_file.push_back(std::string(name_width, ' '));
    SpectrumRecord sp;
    sp.npeak = 1;
    sp.nshift = 1;
    sp.peak_value = {8.0f, 0.1f};
    sp.use_limit = {0};
    sp.peak_label = {std::string(label_width, ' ')};
    sp.cand = {1, 0};
    sp.cand_start = {0};
    sp.ncand = {1};
    model.spectrum.push_back(std::move(sp));
    search_benchmark(st, std::move(model), schedule(1, 2000), Scorer::fast);
  })->Unit(benchmark::kMillisecond);
}

// The largest case the memory bound is stated for: 500 residues, 6 data sets of 1000
// crosspeaks, tables made for ten runs (so that every partner gets one).
void register_largest() {
  benchmark::RegisterBenchmark(
      "search/fast/sets:6/residues:500/crosspeaks:1000",
      [](benchmark::State& st) {
        search_benchmark(st, make_synthetic_model(500, 6, 20240611u, 1000),
                         schedule(synthetic_steps, attempts_per_residue * 500), Scorer::fast, 10);
      })
      ->Unit(benchmark::kMillisecond);
}

void register_ubiquitin(Scorer scorer) {
  const std::string name = std::string("ubiquitin/") + scorer_name(scorer) + "/200x4000";
  benchmark::RegisterBenchmark(name.c_str(), [scorer](benchmark::State& st) {
    search_benchmark(st, load_ubiquitin(), schedule(200, 4000), scorer);
  })->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace xpassign

int main(int argc, char** argv) {
  using xpassign::Scorer;
  // The fast search at three sizes with 3 and 6 data sets, the plain scorer on one of them, the
  // largest case, and the shipped example with both scorers.
  for (std::int32_t nspec : {3, 6}) {
    for (std::int32_t nres : {100, 300, 500}) {
      xpassign::register_synthetic(nres, nspec, Scorer::fast);
      xpassign::register_synthetic(nres, nspec, Scorer::fast, xpassign::Layout::nibbles);
      xpassign::register_synthetic(nres, nspec, Scorer::fast, xpassign::Layout::separate);
      xpassign::register_synthetic(nres, nspec, Scorer::fast, xpassign::Layout::tables);
    }
  }
  xpassign::register_no_move();
  xpassign::register_synthetic(300, 3, Scorer::plain);
  xpassign::register_largest();
  xpassign::register_ubiquitin(Scorer::fast);
  xpassign::register_ubiquitin(Scorer::plain);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
