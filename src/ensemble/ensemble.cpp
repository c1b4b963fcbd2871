/*
 * Runs the search program many times with different seeds and combines the results into a
 * consensus, over one or more rounds. run_ensemble settles the paths and base seed, then either
 * writes out the jobs for a shell or locks the output folder and enters run_rounds. Each round
 * prepares its folders, runs the pool, optionally refines the results and writes the consensus;
 * strong cells are then pinned in the crosspeak files of the next round. The shared Ensemble
 * carries this from round to round, since pinning redirects its layout to the new files.
 */
#include "ensemble/ensemble.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "ensemble/pool.h"
#include "ensemble/refine_step.h"
#include "ensemble/rounds.h"
#include "ensemble/run_folder.h"
#include "ensemble/seeds.h"
#include "formats/answers.h"
#include "formats/crosspeak_file.h"
#include "io/fatal.h"

namespace xpassign {

namespace fs = std::filesystem;

namespace {

// Filled once by run_ensemble. Between rounds pin_for_next_round changes the input sources in
// layout, so the next prepare_round picks up the pinned files.
struct Ensemble {
  EnsembleRequest options;
  Answers answers;
  RunLayout layout;
  std::int32_t base_seed = 0;
  std::string program;    // xpassign
  std::string consensus;  // xpassign-consensus
  fs::path out;           // absolute
  fs::path input_dir;     // the folder of the answers, which the answers' names start from
};

// Far more than any dialogue needs; a bound keeps a wrong file from filling the memory.
constexpr std::uintmax_t max_answers_size = 16 << 20;

std::string read_file(const std::string& path) {
  std::error_code ec;
  // The error_code form returns false on failure, so a missing file and a folder both end with
  // this message instead of a filesystem exception.
  if (!fs::is_regular_file(path, ec)) throw failure("cannot read the answers file " + path);
  if (fs::file_size(path, ec) > max_answers_size)
    throw failure("the answers file " + path + " is larger than 16 MiB");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw failure("cannot read the answers file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Three digits are a minimum, not a limit: 7 gives run-007 and 1000 gives run-1000. Folders and
// result lists both take their names from here, so they agree.
std::string run_name(std::int64_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "run-%03lld", static_cast<long long>(i));
  return name;
}

// A single round works directly in the output folder; only several rounds get round-1, round-2 and
// so on.
fs::path round_folder(const Ensemble& e, int round) {
  return e.options.rounds > 1 ? e.out / ("round-" + std::to_string(round)) : e.out;
}

// The run folders of one round, prepared, and the jobs that run them.
std::vector<PoolJob> prepare_round(const Ensemble& e, int round) {
  std::vector<PoolJob> jobs;
  const fs::path folder = round_folder(e, round);
  for (std::int64_t i = 1; i <= e.options.runs; ++i) {
    const fs::path run = folder / run_name(i);
    // The index runs on through the rounds so that none is used twice: with 20 runs, run 3 of
    // round 2 gets index 1 * 20 + 3 = 23.
    const std::int32_t seed = run_seed(e.base_seed, (round - 1) * e.options.runs + i);
    prepare_run_folder(run, e.layout, run_answers(e.answers, e.layout, seed));
    PoolJob job;
    job.request = {e.program, {}, run, run_answers_file, run_screen_file, run_error_file};
    job.name = run.lexically_relative(fs::current_path()).string();
    // A run folder outside the current folder is named by its full path rather than by a chain of
    // "..".
    if (job.name.empty() || job.name.starts_with("..")) job.name = run.string();
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// The result files of the runs that succeeded, relative to the round's folder.
std::vector<std::string> result_files(const Ensemble& e, const PoolResult& done) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < done.outcomes.size(); ++i) {
    // Failed runs are left out, but the numbering still follows the position: outcomes[0] belongs
    // to run-001. This relies on the outcomes being in the order of the jobs.
    if (!done.outcomes[i].ok) continue;
    for (const std::string& name : e.layout.result_names)
      files.push_back(run_name(static_cast<std::int64_t>(i) + 1) + "/" + name);
  }
  return files;
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// Input prepared by xpassign-prepare (its mapping beside the crosspeak files) lets the consensus
// weigh each residue by the records' values as well as by the runs' agreement.
std::vector<std::string> prepared_arguments() {
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec || !fs::is_regular_file(here / "mapping.tsv", ec)) return {};
  // The folder is passed as an absolute path because the consensus program runs in the round's
  // folder, not in this one.
  return {"--prepared", here.string()};
}

// consensus.txt and .svg from one call, consensus.csv from another; each appears complete or not
// at all. Returns the signal that stopped it, 0 if none; a failure is an error.
int write_consensus(const Ensemble& e, const fs::path& folder,
                    const std::vector<std::string>& files) {
  // The result names are relative to folder, which is also the working folder of both children.
  std::vector<std::string> table{"--svg", "consensus.svg.part"}, csv{"--csv"};
  for (const std::string& arg : prepared_arguments()) {
    table.push_back(arg);
    csv.push_back(arg);
  }
  table.insert(table.end(), files.begin(), files.end());
  csv.insert(csv.end(), files.begin(), files.end());
  const std::vector<PoolJob> jobs{
      {{e.consensus, table, folder, "", "consensus.txt.part", "consensus.txt.error"},
       "the consensus table"},
      {{e.consensus, csv, folder, "", "consensus.csv.part", "consensus.csv.error"},
       "the consensus CSV"}};
  PoolOptions po;
  po.jobs = 2;
  po.say_failures = false;  // the failure is thrown, and said once, below
  const PoolResult done = run_pool(jobs, po);
  // Both calls must succeed before any part file gets its final name. If only the CSV fails, the
  // finished table and drawing are discarded too, and files from an earlier call stay as they
  // were.
  const bool ok = done.stop_signal == 0 && done.outcomes[0].ok && done.outcomes[1].ok;
  for (const char* name : {"consensus.txt", "consensus.svg", "consensus.csv"}) {
    const fs::path part = folder / (std::string(name) + ".part");
    if (ok) {
      fs::rename(part, folder / name);
    } else {
      remove_quietly(part);
    }
  }
  // The error files can go even after a failure, as the message thrown below comes from the
  // outcomes.
  for (const char* name : {"consensus.txt.error", "consensus.csv.error"})
    remove_quietly(folder / name);
  if (done.stop_signal != 0) return done.stop_signal;
  if (!ok) {
    throw failure(done.outcomes[0].ok ? done.outcomes[1].error : done.outcomes[0].error);
  }
  return 0;
}

// Prepares the folders of round 1 but starts no run. The job lines go to standard output and the
// closing note to standard error, so the output can be handed straight to a shell. The consensus
// script names the results of all runs, assuming that each one succeeds.
void print_jobs(const Ensemble& e) {
  const std::vector<PoolJob> jobs = prepare_round(e, 1);
  for (const PoolJob& job : jobs) {
    std::printf("cd %s && %s < %s > %s 2> %s\n", shell_quote(job.request.folder.string()).c_str(),
                shell_quote(e.program).c_str(), run_answers_file, run_screen_file, run_error_file);
  }
  std::vector<std::string> files;
  for (std::int64_t i = 1; i <= e.options.runs; ++i) {
    for (const std::string& name : e.layout.result_names) files.push_back(run_name(i) + "/" + name);
  }
  // In a prepared folder the runs are refined first, as the ensemble does after its own runs.
  std::string refine_line;
  if (e.options.refine && is_prepared_folder(e.input_dir) &&
      refinable_inputs(e.layout, e.input_dir)) {
    // The seed matches the one run_rounds uses for round 1, base seed plus round: a base of 41
    // gives 42 in both. The sum is made in 64 bits so that the largest base seed cannot overflow.
    refine_line = shell_quote(find_companion("xpassign-refine")) + " --seed " +
                  std::to_string(static_cast<std::uint64_t>(e.base_seed) + 1) + " --out refined " +
                  shell_quote(e.input_dir.string());
    for (std::string& f : files) {
      refine_line += ' ' + shell_quote(f);
      // Refinement reads the run's own file, and the consensus then reads the same name below
      // refined/: run-001/x becomes refined/run-001/x.
      f = "refined/" + f;
    }
    // The && keeps the consensus from starting when refinement fails.
    refine_line += " > refine.txt &&\n";
  }
  std::string table = shell_quote(e.consensus);
  std::string csv = table;
  table += " --svg consensus.svg";
  csv += " --csv";
  for (const std::string& arg : prepared_arguments()) {
    table += ' ' + shell_quote(arg);
    csv += ' ' + shell_quote(arg);
  }
  for (const std::string& f : files) {
    const std::string word = shell_quote(f);
    table += ' ';
    table += word;
    csv += ' ';
    csv += word;
  }
  std::ofstream script(e.out / "consensus.sh", std::ios::binary);
  script << "#!/bin/sh\n"
         << "# The consensus of the runs' result files, once every run has ended.\n"
         << "cd " << shell_quote(e.out.string()) << " || exit 2\n"
         << refine_line << table << " > consensus.txt &&\n"
         << csv << " > consensus.csv\n";
  // Closed before the test, because a failure to write buffered text may only show when the stream
  // is flushed.
  script.close();
  if (!script) throw failure("cannot write " + (e.out / "consensus.sh").string());
  std::fflush(stdout);
  std::fprintf(stderr, "xpassign-ensemble: %lld run folders in %s (base seed %d); then: sh %s\n",
               static_cast<long long>(e.options.runs), e.out.c_str(), e.base_seed,
               shell_quote((e.out / "consensus.sh").string()).c_str());
}

// Reads the original sequence and crosspeak files as the program does.
Model original_model(const Ensemble& e) {
  Model m;
  m.sequence = read_sequence_at(e.layout.inputs.front().source);
  m.nres = static_cast<std::int32_t>(m.sequence.size());
  m.nspec = e.answers.nspec;
  // In the layout, input 0 is the sequence and input s is crosspeak file s, whereas the answers
  // and the model count spectra from 0; hence s beside s - 1.
  for (std::int32_t s = 1; s <= m.nspec; ++s) {
    m.crosspeak_file.push_back(e.answers.crosspeak_file[static_cast<std::size_t>(s - 1)]);
    m.spectrum.push_back(read_crosspeaks_at(e.layout.inputs[static_cast<std::size_t>(s)].source));
  }
  return m;
}

// Writes the next round's crosspeak files with the strong cells of this round pinned, and points
// the layout at them.
void pin_for_next_round(Ensemble& e, const Model& original, int round,
                        const std::vector<std::string>& files) {
  const fs::path folder = round_folder(e, round);
  std::vector<fs::path> paths;
  for (const std::string& f : files) paths.push_back(folder / f);
  // The number of values per record is taken from the first spectrum; without spectra, or with a
  // negative count, it is 0.
  const std::int32_t nvalue = original.nspec > 0 ? std::max(original.spectrum[0].nshift, 0) : 0;
  const std::vector<StrongCell> strong = strong_cells(paths, original.nres, original.nspec, nvalue);
  std::vector<SpectrumRecord> next;
  // The pins are applied to the files as first read, not to those of the previous round, so a cell
  // that is no longer strong loses its pin.
  const PinCount count = pin_strong_cells(original, strong, next);
  const fs::path next_folder = round_folder(e, round + 1);
  fs::create_directories(next_folder);
  for (std::int32_t s = 1; s <= original.nspec; ++s) {
    const fs::path file = next_folder / ("peaks-" + std::to_string(s) + ".txt");
    std::ofstream out(file, std::ios::binary);
    out << crosspeak_file_text(next[static_cast<std::size_t>(s - 1)]);
    out.close();
    if (!out) throw failure("cannot write " + file.string());
    // From here on the layout's source for this spectrum is the pinned file; the sequence, input
    // 0, keeps its source.
    set_input_source(e.layout, static_cast<std::size_t>(s), file);
  }
  std::printf("round %d: %zu strong cells; %lld given in advance in round %d", round, strong.size(),
              static_cast<long long>(count.pinned), round + 1);
  if (count.no_room > 0)
    std::printf(", %lld not (their labels have no room)", static_cast<long long>(count.no_room));
  std::printf("\n");
  std::fflush(stdout);
}

// The result follows the shell's convention for a death by signal: SIGINT, number 2, gives 130 and
// SIGTERM, number 15, gives 143.
int interrupted(int sig) {
  std::fprintf(stderr, "xpassign-ensemble: interrupted (%s); the run folders are kept\n",
               strsignal(sig));
  return 128 + sig;
}

int run_rounds(Ensemble& e) {
  Model original;
  // Must be read before the first pinning, which replaces the sources in the layout. One round
  // never pins, so it skips the reading.
  if (e.options.rounds > 1) original = original_model(e);
  const int jobs = e.options.jobs > 0 ? e.options.jobs : available_cores();
  bool failed = false;
  for (int round = 1; round <= e.options.rounds; ++round) {
    const fs::path folder = round_folder(e, round);
    const std::vector<PoolJob> runs = prepare_round(e, round);
    PoolOptions po;
    po.jobs = jobs;
    // Negative counts are taken as 0; 200 steps and 5 runs in the answers make 1000 steps per job.
    po.steps_per_job =
        std::max<std::int64_t>(e.answers.nstep, 0) * std::max<std::int64_t>(e.answers.nrun, 0);
    po.show_progress = true;
    if (e.options.rounds > 1)
      po.label =
          "round " + std::to_string(round) + " of " + std::to_string(e.options.rounds) + ": ";
    const PoolResult done = run_pool(runs, po);
    if (done.stop_signal != 0) return interrupted(done.stop_signal);
    std::size_t ok = 0;
    for (const PoolOutcome& o : done.outcomes) ok += o.ok ? 1 : 0;
    // One failed run does not prevent this round's consensus from the others, but it ends the
    // ensemble after this round and makes the exit status 1.
    failed = ok < done.outcomes.size();
    const std::vector<std::string> run_files = result_files(e, done);
    // This counts files, not runs: one successful run with two result files is enough to go on.
    if (run_files.size() < 2) {
      std::fprintf(stderr, "xpassign-ensemble: %zu result file%s, no consensus\n", run_files.size(),
                   run_files.size() == 1 ? "" : "s");
      return 1;
    }
    std::vector<std::string> files = run_files;
    try {
      if (e.options.refine && is_prepared_folder(e.input_dir))
        files = refine_round(
            e.layout, e.input_dir, folder, run_files,
            static_cast<std::uint64_t>(e.base_seed) + static_cast<std::uint64_t>(round));
      if (const int sig = write_consensus(e, folder, files); sig != 0) return interrupted(sig);
    } catch (const FatalError& error) {
      std::fprintf(stderr, "xpassign-ensemble: %s\n", error.what());
      return 1;
    }
    std::printf("%s%zu of %zu runs ended well; consensus of %zu result files in %s\n",
                e.options.rounds > 1 ? ("round " + std::to_string(round) + ": ").c_str() : "", ok,
                done.outcomes.size(), files.size(), (folder / "consensus.txt").c_str());
    std::fflush(stdout);
    if (failed) break;
    if (round < e.options.rounds) pin_for_next_round(e, original, round, files);
  }
  // The last round's consensus is copied to the top of the output folder, where a single round
  // would have put it. After a failed run nothing is copied, and each finished round keeps its own
  // consensus.
  if (e.options.rounds > 1 && !failed) {
    for (const char* name : {"consensus.txt", "consensus.csv", "consensus.svg"}) {
      fs::copy_file(round_folder(e, e.options.rounds) / name, e.out / name,
                    fs::copy_options::overwrite_existing);
    }
    std::printf("consensus of the last round in %s\n", (e.out / "consensus.txt").c_str());
  }
  return failed ? 1 : 0;
}

// The multiplication spreads neighbouring seconds apart, and the process id separates ensembles
// started in the same second. Masking the top bit keeps the seed between 0 and 2147483647.
std::int32_t clock_base_seed() {
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  const auto mixed =
      static_cast<std::uint32_t>(now * 2654435761u) ^ static_cast<std::uint32_t>(getpid());
  return static_cast<std::int32_t>(mixed & 0x7fffffffu);
}

// One ensemble per output folder: a second one would delete and re-create the first's run
// folders. The lock is held on an open file of the folder; the runs inherit that open file (no
// close-on-exec), so it is held until the last run has ended, even when the ensemble was killed.
void lock_output_folder(const fs::path& out) {
  const fs::path file = out / ".xpassign-ensemble.lock";
  const int fd = open(file.c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0) throw failure("cannot create " + file.string() + ": " + std::strerror(errno));
  // LOCK_NB makes a second ensemble fail at once instead of waiting. On success fd is deliberately
  // left open, since closing it here would release the lock before any run could inherit it.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    throw failure(out.string() +
                  " is in use by another xpassign-ensemble or the runs it started; give another "
                  "--out or wait for it to end");
  }
}

}  // namespace

int run_ensemble(const EnsembleRequest& request) {
  block_ensemble_signals();
  Ensemble e;
  e.options = request;
  e.answers = read_answers(e.options.answers, read_file(e.options.answers));
  // The answers name their files as the program would read them from the answers' own folder.
  e.input_dir = fs::absolute(e.options.answers).parent_path();
  e.layout = plan_run_layout(e.answers, e.input_dir);
  e.program = find_companion("xpassign");
  e.consensus = find_companion("xpassign-consensus");
  e.out = fs::absolute(e.options.out).lexically_normal();
  // A seed on the command line wins, even 0; a 0 in the answers counts as no seed and leads to the
  // clock. The clock's choice is printed so that the ensemble can be repeated.
  if (e.options.seed) {
    e.base_seed = *e.options.seed;
  } else if (e.answers.seed != 0) {
    e.base_seed = e.answers.seed;
  } else {
    e.base_seed = clock_base_seed();
    std::fprintf(stderr, "xpassign-ensemble: base seed %d from the clock (--seed %d repeats it)\n",
                 e.base_seed, e.base_seed);
  }
  // The folder must exist before the lock file can be created in it.
  fs::create_directories(e.out);
  if (e.options.print_jobs) {
    print_jobs(e);
    return 0;
  }
  lock_output_folder(e.out);
  return run_rounds(e);
}

int available_cores() {
  cpu_set_t set;
  // The affinity mask counts only the cores this process is allowed, which may be fewer than the
  // machine has. The fallback can report 0 when the number is unknown, so at least 1 is returned.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

}  // namespace xpassign
