#include "refine/refine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "formats/result_files.h"
#include "io/channel.h"
#include "io/fatal.h"
#include "output/result_file.h"
#include "refine/chains.h"
#include "refine/relax.h"
#include "search/anneal.h"

namespace xpassign::refine {

namespace fs = std::filesystem;

namespace {

// A run's assignment as a start (read_starts refuses records beyond the folder's): records placed
// where their label does not allow or twice are left out, records given in advance put in.
std::vector<int> start_of(const Problem& p, const ResultRuns& runs, int run) {
  std::vector<int> a(static_cast<std::size_t>(p.nres) + 2, 0);
  std::vector<char> used(static_cast<std::size_t>(p.nrec) + 1, 0);
  for (int r = 1; r <= p.nres; ++r)
    if (const int k = p.fixed[static_cast<std::size_t>(r - 1)]; k != 0)
      a[static_cast<std::size_t>(r)] = k, used[static_cast<std::size_t>(k)] = 1;
  for (int r = 1; r <= p.nres; ++r) {
    const int k = std::abs(runs.peak[(static_cast<std::size_t>(run) * runs.nres + (r - 1)) * 1]);
    if (k < 1 || k > p.nrec || used[static_cast<std::size_t>(k)] ||
        a[static_cast<std::size_t>(r)] != 0 ||
        !p.allowed[static_cast<std::size_t>(k - 1) * p.nres + (r - 1)])
      continue;
    a[static_cast<std::size_t>(r)] = k;
    used[static_cast<std::size_t>(k)] = 1;
  }
  return a;
}

std::vector<std::vector<int>> read_starts(const Problem& p, const std::vector<std::string>& files) {
  const ResultRuns runs = read_result_files(files, 1);
  if (runs.nres != p.nres || runs.layout.nspec != 1)
    throw failure(files.front() + ": its residues or data sets are not those of the folder (" +
                  std::to_string(p.nres) + " residues, one data set)");
  // A result file of another folder, or one damaged, would only be left out record by record.
  const auto file_of = [&](int run) {
    return files[std::min(static_cast<std::size_t>(run), files.size() - 1)];
  };
  for (int i = 0; i < runs.nres; ++i)
    if (runs.code[static_cast<std::size_t>(i)] != p.model.sequence[static_cast<std::size_t>(i)])
      throw failure(files.front() + " line " + std::to_string(i + 1) + ": residue " +
                    std::to_string(i + 1) + " is " + runs.code[static_cast<std::size_t>(i)] +
                    ", but the folder's sequence has " +
                    p.model.sequence[static_cast<std::size_t>(i)]);
  std::vector<std::vector<int>> starts;
  for (int run = 0; run < runs.nrun; ++run) {
    for (int i = 0; i < runs.nres; ++i)
      if (const int k = std::abs(runs.peak[static_cast<std::size_t>(run) * runs.nres + i]);
          k > p.nrec)
        throw failure(file_of(run) + " line " + std::to_string(i + 1) + ": crosspeak " +
                      std::to_string(k) + " is beyond the " + std::to_string(p.nrec) +
                      " records of the folder's data set");
    starts.push_back(start_of(p, runs, run));
  }
  return starts;
}

void write_result(const Problem& p, const State& s, const std::string& path) {
  SearchState state;
  state.a = make_assignment(p.model);
  state.use_count.assign(1, std::vector<std::int32_t>(static_cast<std::size_t>(p.nrec), 0));
  for (int r = 1; r <= p.nres; ++r)
    if (const int k = s.a[static_cast<std::size_t>(r)]; k != 0) {
      assign(state.a, r, 1) = k;
      ++state.use_count[0][static_cast<std::size_t>(k - 1)];
    }
  try {
    OutputChannel out = open_output(path);
    write_result_file(out, p.model, state);
    close_output(out);
  } catch (const FatalError& error) {
    throw failure(path + ": " + (error.reason.empty() ? error.line : error.reason));
  }
}

void write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f != nullptr && std::fclose(f) != 0) throw failure("cannot write " + path);
  if (!ok) throw failure("cannot write " + path);
}

// No refined file may take the place of a file it is made from (--out naming the results' own
// folder): refused before anything is searched or written.
void refuse_overwrite(const RefineInput& input, const std::vector<std::string>& written) {
  std::vector<std::string> inputs = input.results;
  inputs.insert(inputs.end(), input.files.sets.begin(), input.files.sets.end());
  inputs.push_back(input.files.sequence);
  inputs.push_back(input.files.connections);
  inputs.push_back((fs::path(input.files.folder) / "mapping.tsv").string());
  inputs.push_back((fs::path(input.files.folder) / "answers.txt").string());
  std::vector<std::string> outputs = written;
  outputs.push_back((fs::path(input.out_dir) / "refinement.tsv").string());
  for (const std::string& out : outputs) {
    const FileIdentity target = file_identity(out);
    for (const std::string& in : inputs)
      if (same_regular_file(target, file_identity(in)))
        throw failure(out + ": the refined file would replace the input " + in +
                      "; give --out another folder");
  }
}

// Every file appears whole or not at all: written under a temporary name, renamed at the end.
void publish(const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    std::error_code error;
    fs::rename(part, part.substr(0, part.size() - 5), error);
    if (error) throw failure("cannot rename " + part + ": " + error.message());
  }
}

}  // namespace

namespace {

// fn(i, work) for i = 0..n-1 on up to `threads` threads, each with its own scratch. Every i
// writes only its own results, so the outcome is the same for any number of threads.
template <typename Fn>
void for_each_start(const Problem& p, std::size_t n, int threads, Fn fn) {
  const std::size_t nthread = std::clamp<std::size_t>(static_cast<std::size_t>(threads), 1, n);
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    Work w = make_work(p);
    for (std::size_t i = next++; i < n; i = next++) fn(i, w);
  };
  std::vector<std::thread> pool;
  for (std::size_t k = 1; k < nthread; ++k) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

// One search per start; returns the index of the best end (the first of equals).
// One search per start, start i drawing on streams `index + i`; appends the ends to `ends`.
void search_each(const Problem& p, const Tables& t, const std::vector<std::vector<int>>& cands,
                 const std::vector<std::vector<int>>& starts, const AnnealParams& params,
                 std::uint64_t seed, int threads, std::size_t index, std::vector<State>& ends) {
  const std::size_t at = ends.size();
  ends.resize(at + starts.size());
  for_each_start(p, starts.size(), threads, [&](std::size_t i, Work& w) {
    State s = make_state(p, t, starts[i]);
    anneal(p, t, cands, params, stream_seed(seed, index + i), s, w);
    // Then the large moves that put stretches back where an annealing cannot (without CB they
    // lifted the ends by 5-30 log units).
    WindowWork windows = make_window_work(p, cands);
    Random random{stream_seed(~seed ^ 0x5bd1e995ULL, index + i)};
    window_moves(p, t, cands, kWindowMovesPerResidue * p.nres, random, s, windows);
    polish(p, t, cands, s, w);
    ends[at + i] = std::move(s);
  });
}

int best_end(const std::vector<State>& ends) {
  int best = 0;
  for (std::size_t i = 1; i < ends.size(); ++i)
    if (ends[i].score > ends[static_cast<std::size_t>(best)].score + 1e-9)
      best = static_cast<int>(i);
  return best;
}

// One search per start; returns the index of the best end (the first of equals).
int search_all(const Problem& p, const Tables& t, const std::vector<std::vector<int>>& cands,
               const std::vector<std::vector<int>>& starts, const AnnealParams& params,
               std::uint64_t seed, int threads, std::vector<State>& ends) {
  ends.clear();
  search_each(p, t, cands, starts, params, seed, threads, 0, ends);
  return best_end(ends);
}

}  // namespace

std::vector<State> walk_starts(const std::vector<State>& ends, const State& best, std::size_t n,
                               int* near_best) {
  std::vector<const State*> near{&best};
  for (const State& s : ends)
    if (s.score >= best.score - kSampleSpread &&
        std::none_of(near.begin(), near.end(), [&](const State* d) { return d->a == s.a; }))
      near.push_back(&s);
  if (near_best != nullptr) *near_best = static_cast<int>(near.size());
  std::vector<State> starts;
  for (std::size_t i = 0; i < n; ++i) {
    const bool other = near.size() > 1 && i % kBestShare == kBestShare - 1;
    starts.push_back(other ? *near[1 + (i / kBestShare) % (near.size() - 1)] : best);
  }
  return starts;
}

Refined refine_problem(const Problem& p, const Tables& t,
                       const std::vector<std::vector<int>>& starts, const SearchParams& search) {
  const AnnealParams& params = search.anneal;
  const std::uint64_t seed = search.seed;
  const std::vector<std::vector<int>> cands = candidate_lists(p);
  Work w = make_work(p);
  Refined r;
  if (starts.empty()) {
    r.ends.push_back(make_state(p, t, std::vector<int>(static_cast<std::size_t>(p.nres) + 2, 0)));
    r.best_state = r.ends.front();
    r.margins = residue_margins(p, t, cands, r.ends, r.best_state, w);
    return r;
  }
  // The runs' results first, each searched hot enough to leave its errors; the best end polished
  // is the answer the margins are measured on. Then, from each search's own end, one walk at about
  // the temperature of the likelihood itself: where the data decide, the walks agree with the
  // best; where they do not, or where the searches themselves found different answers, they
  // differ, and the consensus of the written walks shows it.
  // More starts built from the links alone: where they are weak and many (no CB) the runs'
  // results lie far from the best and no annealing from them reaches it (prolactin without CB:
  // the truth 1140, the ends from the runs 980-1045, from the chains 1120-1150). The walks start
  // from the best ends, as many as there are runs.
  std::vector<std::vector<int>> first = starts;
  for (std::vector<int>& a : chain_starts(p, t, LikelihoodParams{})) first.push_back(std::move(a));
  // And the best assignments of the relaxation, which sees the whole sequence at once (without
  // CB its starts gave the best ends everywhere). It runs on a thread of its own beside the
  // searches of the other starts; each search has its own streams, so the ends are the same.
  Relaxation relaxed;
  std::thread relaxing([&] { relaxed = relax(p, t, cands); });
  r.ends.clear();
  search_each(p, t, cands, first, params, seed, std::max(search.threads - 1, 1), 0, r.ends);
  relaxing.join();
  r.bound = relaxed.bound;
  search_each(p, t, cands, relaxed.starts, params, seed, search.threads, first.size(), r.ends);
  r.best = best_end(r.ends);
  std::stable_sort(r.ends.begin(), r.ends.end(),
                   [](const State& x, const State& y) { return x.score > y.score; });
  const std::vector<State> first_ends = r.ends;
  r.ends.resize(starts.size());
  r.best = 0;
  r.best_state = r.ends[static_cast<std::size_t>(r.best)];
  // While a round finds a better best, the next starts every search from it again: lists that
  // leave much ambiguous (no CB) get more rounds, clean ones stop after the second.
  for (int round = 2; round <= kMaxRounds; ++round) {
    const std::vector<std::vector<int>> again(starts.size(), r.best_state.a);
    std::vector<State> ends;
    const int best = search_all(p, t, cands, again, params, seed + round, search.threads, ends);
    const double gain = ends[static_cast<std::size_t>(best)].score - r.best_state.score;
    if (gain > 0) {
      r.ends = std::move(ends);
      r.best = best;
      r.best_state = r.ends[static_cast<std::size_t>(best)];
    }
    if (gain < kRoundGain) break;
  }
  std::vector<State> samples = walk_starts(first_ends, r.best_state, starts.size(), &r.near_best);
  const AnnealParams walk{std::max<std::int64_t>(params.attempts / 4, 1), search.t_sample,
                          search.t_sample, false};
  for_each_start(p, starts.size(), search.threads, [&](std::size_t i, Work& own) {
    anneal(p, t, cands, walk, stream_seed(~seed, i), samples[i], own);
  });
  r.margins = residue_margins(p, t, cands, r.ends, r.best_state, w);
  for (int i = 1; i <= p.nres; ++i) {
    ResidueMargin& m = r.margins[static_cast<std::size_t>(i)];
    m.agree = 0;
    for (const State& s : samples) m.agree += s.a[static_cast<std::size_t>(i)] == m.record;
  }
  r.samples = std::move(samples);
  return r;
}

std::string margins_text(const Problem& p, const Refined& r) {
  std::string text = "residue\tcode\trecord\tagree\tnrun\tmargin\talternative\tstatus\n";
  char line[160];
  for (int i = 1; i <= p.nres; ++i) {
    const ResidueMargin& m = r.margins[static_cast<std::size_t>(i)];
    char margin[32] = "inf", alternative[16] = "-";
    if (std::isfinite(m.margin)) std::snprintf(margin, sizeof margin, "%.3f", m.margin);
    if (m.alternative >= 0) std::snprintf(alternative, sizeof alternative, "%d", m.alternative);
    std::snprintf(line, sizeof line, "%d\t%c\t%d\t%d\t%zu\t%s\t%s\t%s\n", i,
                  p.model.sequence[static_cast<std::size_t>(i - 1)], m.record, m.agree,
                  r.samples.size(), margin, alternative, m.margin < kTie ? "tie" : "decided");
    text += line;
  }
  return text;
}

RefineOutcome refine(const RefineInput& input) {
  RefineOutcome outcome;
  Model model = load_model(input.files);
  outcome.reason = unrefinable_reason(model);
  if (!outcome.reason.empty()) return outcome;
  const std::vector<int> carbons = carbons_from_mapping(model, input.files.folder);
  for (std::size_t i = 0; i < input.results.size() && !input.score_only; ++i) {
    const std::string name = input.out_names.empty()
                                 ? fs::path(input.results[i]).filename().string()
                                 : input.out_names[i];
    const std::string path = (fs::path(input.out_dir) / name).string();
    for (const std::string& w : outcome.written)
      if (w == path) throw failure("two result files are named " + name + "; give each once");
    outcome.written.push_back(path);
  }
  if (!input.score_only) refuse_overwrite(input, outcome.written);
  const Problem p = make_problem(std::move(model), carbons);
  const std::vector<std::vector<int>> starts = read_starts(p, input.results);
  const Tables t = make_tables(p, input.likelihood);
  if (input.score_only) {
    for (const std::vector<int>& a : starts) outcome.scores.push_back(total_score(t, a));
    return outcome;
  }
  const std::int64_t attempts =
      input.attempts > 0 ? input.attempts : kAttemptsPerResidue * std::max(p.nres, 1);
  const Refined r = refine_problem(
      p, t, starts,
      {{attempts, input.t_start, input.t_end},
       input.t_sample,
       input.seed,
       input.threads > 0 ? input.threads : static_cast<int>(std::thread::hardware_concurrency())});

  std::error_code error;
  fs::create_directories(input.out_dir, error);
  if (error) throw failure("cannot make the folder " + input.out_dir + ": " + error.message());
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < input.results.size(); ++i) {
    fs::create_directories(fs::path(outcome.written[i]).parent_path(), error);
    write_result(p, r.samples[i], outcome.written[i] + ".part");
    parts.push_back(outcome.written[i] + ".part");
    outcome.scores.push_back(r.samples[i].score);
  }
  outcome.margins_file = (fs::path(input.out_dir) / "refinement.tsv").string();
  write_text(outcome.margins_file + ".part", margins_text(p, r));
  parts.push_back(outcome.margins_file + ".part");
  publish(parts);
  outcome.best_score = r.best_state.score;
  outcome.bound = r.bound;
  outcome.near_best = r.near_best;
  outcome.refined = true;
  return outcome;
}

}  // namespace xpassign::refine
