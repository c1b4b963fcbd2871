/*
 * Takes one job from peak lists to a report, with run_assign_job calling the steps in order:
 * prepare, plan, run, consensus, export, summary. A Job carries the settings through them and is
 * filled in stages, so prepare_step must come before plan_job, and both before whatever reads the
 * recipe or run count. A RunPlan records which runs have ended well; the pool's callback updates
 * it and result_files reads it. Resuming rests on files left in the folder: the job's settings,
 * the prepared files, and each run's answers, results and marker.
 */
#include "assign/job.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "assign/summary.h"
#include "consensus/consensus.h"
#include "consensus/consensus_report.h"
#include "consensus/evidence.h"
#include "consensus/export.h"
#include "consensus/html_report.h"
#include "consensus/mapping.h"
#include "ensemble/child_process.h"
#include "ensemble/ensemble.h"
#include "ensemble/pool.h"
#include "ensemble/refine_step.h"
#include "ensemble/run_folder.h"
#include "ensemble/seeds.h"
#include "formats/answers.h"
#include "formats/result_files.h"
#include "io/fatal.h"
#include "prepare/folder.h"
#include "prepare/prepare.h"
#include "prepare/prepare_report.h"

namespace xpassign::assign_job {

namespace fs = std::filesystem;

namespace {

constexpr double kMinFreq = 0.8;  // a strong cell: given by at least 4 in 5 runs

// The request and paths are set first, `prep` by prepare_step, and the last three fields by
// plan_job.
struct Job {
  AssignRequest request;
  fs::path out, prepared, runs;
  prepare::PrepareRun prep;
  prepare::Recipe recipe;  // of one program run: one run of the search
  int nruns = 0;
  std::int32_t base_seed = 0;
};

// A file that cannot be opened gives an empty text, not an error; the callers compare the text
// with what they expect and so see a difference.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written beside its name and renamed over it, so that an interrupted job leaves no half file.
void write_text(const fs::path& path, const std::string& text) {
  const fs::path part = path.string() + ".part";
  std::ofstream out(part, std::ios::binary);
  out << text;
  out.close();
  // The state is tested after close, because buffered bytes may fail to reach the disk only then.
  // The rename waits for this test, so a failed write leaves the earlier file in place.
  if (!out) throw failure("cannot write " + part.string());
  fs::rename(part, path);
}

// Numbers start at 1 and have at least three digits: 7 gives "run-007", 1000 gives "run-1000". The
// closing pattern in run_assign_job searches for the "run-" prefix.
std::string run_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "run-%03d", i);
  return name;
}

// What the runs depend on beyond the prepared folder; a resumed job must ask for the same.
std::string job_text(const Job& job) {
  // The number of runs at a time and the choice to refine are left out, so a resumed job may
  // change them.
  return "xpassign-assign job\nbase seed " + std::to_string(job.base_seed) + "\nprogram runs " +
         std::to_string(job.nruns) + "\nsteps " + std::to_string(job.recipe.nstep) +
         "\nattempts per step " + std::to_string(job.recipe.nattempt) + "\n";
}

// A new job needs a new or empty folder; --resume needs the folder of an earlier job.
void check_job_folder(const Job& job) {
  std::error_code ec;
  const bool exists = fs::exists(job.out, ec);
  if (job.request.resume) {
    if (!fs::is_regular_file(job.out / kJobFile, ec))
      throw failure(job.request.out + " holds no earlier job to resume (no " + kJobFile +
                    "); leave out --resume to start one");
    const std::string before = read_text(job.out / kJobFile);
    // job_text reads the planned recipe, seed and run count, so with --resume this check is valid
    // only after plan_job.
    if (before != job_text(job))
      throw failure(job.request.out + "/" + kJobFile +
                    " was written for other settings; resume with the options the job "
                    "began with (seed, runs, steps, attempts)");
    return;
  }
  if (exists && !fs::is_empty(job.out, ec))
    throw failure(job.request.out +
                  " exists and is not empty; --resume continues the job in it, or give a "
                  "new folder");
}

// The folder's content is worked out anew on a resume too, since the later steps need `prep`, and
// then compared with the files on disk.
void prepare_step(Job& job) {
  prepare::PrepareRequest options = job.request.prepare;
  options.out = job.prepared.string();
  job.prep = prepare::prepare_run(options);
  prepare::FolderContent content{prepare::folder_files(job.prep), {}};
  // source_names and inputs.files run in parallel: index f means the same input in both.
  for (std::size_t f = 0; f < job.prep.inputs.files.size(); ++f)
    content.copies.push_back({job.prep.source_names[f], job.prep.inputs.files[f]});
  // A resumed job whose prepared folder is gone gets it written again.
  if (job.request.resume && fs::exists(job.prepared)) {
    for (const auto& [name, text] : content.files)
      if (read_text(job.prepared / name) != text)
        throw failure((job.prepared / name).string() +
                      " differs from what these peak lists and options give; resume with "
                      "the inputs the job began with, or start a new job");
  } else {
    prepare::write_folder(job.prepared.string(), content);
  }
  const prepare::Grouping& g = job.prep.grouping;
  std::printf("prepared: %zu residues, %zu spin systems from %zu peak lists, %zu warnings (%s)\n",
              job.prep.sequence.size(), g.systems.size(), job.prep.inputs.lists.size(),
              job.prep.warnings.size(), (job.prepared / "report.txt").c_str());
  const std::size_t shown = std::min<std::size_t>(job.prep.warnings.size(), 5);
  for (std::size_t k = 0; k < shown; ++k) {
    const peaks::InputWarning& w = job.prep.warnings[k];
    std::printf("  warning: %s%s: %s\n", w.file.c_str(),
                w.line > 0 ? (" line " + std::to_string(w.line)).c_str() : "", w.message.c_str());
  }
  // Standard output may be buffered when it is no terminal; the flush puts these lines out before
  // the long runs begin.
  std::fflush(stdout);
}

// The recipe of one program run and the job's seeds and run count.
void plan_job(Job& job) {
  // Settings are laid over one another: the recipe first, then --quick, then single options, so
  // that an explicit option wins. The recipe's runs become separate program runs of one search
  // each: nrun 20 turns into 20 programs with nrun 1.
  const prepare::Recipe full = job.prep.recipe;
  job.recipe = full;
  job.recipe.nrun = 1;
  job.nruns = full.nrun;
  if (job.request.quick) {
    job.nruns = 8;
    // 200000 attempts become 40000; 30000 would become 6000 and are held at 10000.
    job.recipe.nattempt = std::max(full.nattempt / 5, 10000);
  }
  if (job.request.steps) job.recipe.nstep = *job.request.steps;
  if (job.request.attempts) job.recipe.nattempt = *job.request.attempts;
  job.nruns = job.request.runs.value_or(job.nruns);
  // The optional tells a given seed of 0 from none, so 0 is kept.
  job.base_seed = job.request.seed.value_or(full.seed);
}

// `jobs` and `job_run` are parallel and leave out finished runs, while `finished` has an entry for
// every run, with run i at [i - 1].
struct RunPlan {
  std::vector<PoolJob> jobs;         // the runs still to do
  std::vector<int> job_run;          // their run numbers
  std::vector<std::string> results;  // per run (1-based at [i - 1]): its result files' names
  std::vector<bool> finished;
  RunLayout layout;
};

// Decides for each run whether it can be kept, and sets up a folder and a pool job for the others.
// The common answers are written as text and read back once; each run's own text then comes from
// them with a seed made from the base seed and the run number.
RunPlan plan_runs(const Job& job, const std::string& program) {
  RunPlan plan;
  const std::string text = prepare::answers_text(job.recipe, job.prep.prepared);
  const Answers answers = read_answers((job.prepared / "answers.txt").string(), text);
  plan.layout = plan_run_layout(answers, job.prepared);
  fs::create_directories(job.runs);
  for (int i = 1; i <= job.nruns; ++i) {
    const fs::path folder = job.runs / run_name(i);
    const std::string run_text = run_answers(answers, plan.layout, run_seed(job.base_seed, i));
    // The marker alone is not enough: the answers must equal those this job would give, and every
    // result file must be there. Without --resume no run counts as done.
    bool done = job.request.resume && fs::exists(folder / kFinishedFile) &&
                read_text(folder / run_answers_file) == run_text;
    for (const std::string& r : plan.layout.result_names) done = done && fs::exists(folder / r);
    plan.finished.push_back(done);
    if (done) continue;
    prepare_run_folder(folder, plan.layout, run_text);
    PoolJob pj;
    pj.request = {program, {}, folder, run_answers_file, run_screen_file, run_error_file};
    pj.name = folder.string();
    plan.jobs.push_back(std::move(pj));
    plan.job_run.push_back(i);
  }
  return plan;
}

// Runs what is left; true unless interrupted (then `signal` is set).
bool runs_step(const Job& job, RunPlan& plan, int& signal) {
  const int kept = static_cast<int>(std::count(plan.finished.begin(), plan.finished.end(), true));
  if (kept > 0) std::printf("resumed: %d of %d runs were finished and are kept\n", kept, job.nruns);
  std::fflush(stdout);
  PoolOptions po;
  // Zero or a negative number means one run per core.
  po.jobs = job.request.jobs > 0 ? job.request.jobs : available_cores();
  po.steps_per_job = job.recipe.nstep;
  po.show_progress = true;
  po.bar = true;
  po.program = "xpassign-assign";
  // The pool counts only the jobs it was given, so j goes through job_run. With runs 1 and 3 of 4
  // kept, j = 1 is run 4 and sets finished[3].
  po.on_success = [&](std::size_t j) {
    const fs::path folder = plan.jobs[j].request.folder;
    // The empty marker is made only after a run succeeded; a run cut short has none and is done
    // again on a resume.
    std::ofstream(folder / kFinishedFile).close();
    plan.finished[static_cast<std::size_t>(plan.job_run[j] - 1)] = true;
  };
  block_ensemble_signals();
  const PoolResult done = run_pool(plan.jobs, po);
  sigset_t blocked;
  sigemptyset(&blocked);
  // Left blocked, these signals would stay pending and could not stop the consensus and export
  // steps that follow.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, sig);
  sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
  signal = done.stop_signal;
  return signal == 0;
}

void write_consensus_files(const Job& job, const Consensus& consensus,
                           const std::vector<std::string>& labels) {
  write_text(job.out / "consensus.txt", text_report(consensus, kMinFreq));
  write_text(job.out / "consensus.csv", csv_report(consensus, kMinFreq));
  write_text(job.out / "consensus.svg", svg_report(consensus, kMinFreq, labels));
}

// The result files of the finished runs, in run order, refined unless asked not to; relative to
// the runs' folder.
std::vector<std::string> result_files(const Job& job, const RunPlan& plan) {
  std::vector<std::string> files;
  for (int i = 1; i <= job.nruns; ++i) {
    // Runs that failed are passed over, so the consensus can rest on fewer runs than were asked
    // for.
    if (!plan.finished[static_cast<std::size_t>(i - 1)]) continue;
    for (const std::string& r : plan.layout.result_names) files.push_back(run_name(i) + "/" + r);
  }
  if (files.size() < 2)
    throw failure(std::to_string(files.size()) +
                  " result files: a consensus needs two or more runs that ended well");
  if (!job.request.refine) return files;
  // The conversion to unsigned is modulo 2^64, so a base seed of -1 gives 0 here.
  return refine_round(plan.layout, job.prepared, job.runs, files,
                      static_cast<std::uint64_t>(job.base_seed) + 1);
}

// Forms the consensus from the given files and hands the mapping back through its argument, for
// the export and the page. Mapping, records and results are checked against each other before
// anything is combined.
Consensus consensus_step(const Job& job, const std::vector<std::string>& results,
                         Mapping& mapping) {
  std::vector<std::string> files;
  for (const std::string& f : results) files.push_back((job.runs / f).string());
  const ResultRuns runs = read_result_files(files, std::nullopt);
  mapping = load_mapping(job.prepared.string());
  const std::vector<SetRecords> records = read_records(job.prepared.string(), mapping.sets.size());
  check_fit(mapping, record_counts(records), runs, files);
  check_values(records, files.front(), runs.layout);
  Consensus consensus = form_consensus(runs);
  // This assignment replaces the whole evidence, so the margins and the raw agreement can only be
  // added after it, and the files are written once all of it is in place.
  consensus.evidence = weigh_links(consensus, records, read_connections(job.prepared.string()));
  add_margins(consensus.evidence, consensus, find_margins(files.front(), consensus.nres));
  consensus.cb_links = shows_cb(mapping);
  const std::vector<std::string> raw = unrefined_files(files);
  if (!raw.empty()) add_raw_agreement(consensus.evidence, consensus, read_result_files(raw, {}));
  write_consensus_files(job, consensus, set_labels(mapping));
  return consensus;
}

}  // namespace

int run_assign_job(const AssignRequest& request) {
  Job job;
  job.request = request;
  job.out = request.out;
  job.prepared = job.out / kPreparedDir;
  job.runs = job.out / kRunsDir;
  // A resume without a job file stops before the work of preparing; the comparison of the settings
  // has to wait until plan_job has set them.
  if (request.resume && !fs::exists(job.out / kJobFile))
    throw failure(request.out + " holds no earlier job to resume (no " + kJobFile +
                  "); leave out --resume to start one");
  if (!request.resume) check_job_folder(job);
  const std::string program = find_companion("xpassign");
  // A job that fails before it starts leaves no folder of its own behind (only an empty one is
  // ever removed: never a user's files).
  const bool made = !fs::exists(job.out);
  fs::create_directories(job.out);
  try {
    prepare_step(job);
    plan_job(job);
  } catch (...) {
    std::error_code ec;
    // remove takes a folder only when it is empty, and the error code keeps a refusal from
    // replacing the exception that is rethrown.
    if (made) fs::remove(job.out, ec);
    throw;
  }
  if (request.resume) check_job_folder(job);
  // Written before the first run starts, so that an interrupted job can be resumed.
  write_text(job.out / kJobFile, job_text(job));
  RunPlan plan = plan_runs(job, program);
  int signal = 0;
  if (!runs_step(job, plan, signal)) {
    std::fprintf(stderr,
                 "xpassign-assign: interrupted (%s); the finished runs are kept: the same command "
                 "with --resume continues\n",
                 strsignal(signal));
    // The shell's convention for an end by signal: SIGINT, number 2, gives 130.
    return 128 + signal;
  }
  Mapping mapping;
  const std::vector<std::string> results = result_files(job, plan);
  const Consensus consensus = consensus_step(job, results, mapping);
  const ExportSummary exported =
      write_export((job.out / kAssignedDir).string(), job.prepared.string(), mapping, consensus,
                   false, kMinFreq);
  write_text(job.out / "report.html",
             html_report(consensus, mapping, kMinFreq, read_prepare_notes(job.prepared.string())));
  // The files the consensus read, as a pattern: "runs/refined/run-*/rslt_001.txt".
  const std::string& first = results.front();
  const std::string pattern = std::string(kRunsDir) + "/" + first.substr(0, first.find("run-")) +
                              "run-*" + first.substr(first.find('/', first.find("run-")));
  JobFacts facts{request.out, pattern, job.recipe.nattempt, {}};
  for (const peaks::InputWarning& w : job.prep.warnings)
    facts.warnings.push_back(w.file + (w.line > 0 ? " line " + std::to_string(w.line) : "") + ": " +
                             w.message);
  const std::string summary = summary_text(consensus, kMinFreq, exported, facts);
  write_text(job.out / "summary.txt", summary);
  std::fputs(summary.c_str(), stdout);
  std::fflush(stdout);
  // With 7 of 8 runs finished the status is 1, although the consensus, export and report have been
  // written.
  const bool all_ok = std::count(plan.finished.begin(), plan.finished.end(), true) == job.nruns;
  return all_ok ? 0 : 1;
}

}  // namespace xpassign::assign_job
