/*
 * Runs a list of jobs as child processes and follows them all from one loop. In run_pool,
 * start_jobs fills the free places, sigtimedwait sleeps until a signal comes or a quarter of a
 * second passes, reap_children collects what has ended, and read_screen feeds new screen output to
 * count_steps for the progress line. One Pool object, handed to the helpers by reference, carries
 * the state of the whole call. block_ensemble_signals has to run before run_pool: a signal that is
 * not blocked takes its ordinary effect instead of waiting to be picked up.
 */
#include "ensemble/pool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>

#include "io/fatal.h"

namespace xpassign {

namespace {

constexpr std::string_view run_header = " run number";

// The same set is blocked at the start and waited for in run_pool, so the two cannot drift apart.
sigset_t ensemble_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&set, sig);
  return set;
}

// One live child: its index in the job list, our own descriptor on its screen file (-1 when it
// could not be opened) and the steps counted so far.
struct Running {
  std::size_t job = 0;
  int screen_fd = -1;
  StepCounter counter;
};

// A line redrawn in place: the carriage return goes back to its start and the escape code erases
// what an older, longer text left behind.
struct ProgressLine {
  bool tty = false;
  bool shown = false;  // a line stands on the terminal without its line end
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  void show(const std::string& text) {
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    shown = true;
  }
  // Has to come before any other message, which would otherwise start in the middle of the
  // progress text.
  void clear() {
    if (shown) std::fputs("\r\033[K", stderr);
    shown = false;
  }
  double elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// Reads what the child has written since the last call. The descriptor keeps its own position, so
// reaching the end of the file only ends this call, and the next one goes on from there.
void read_screen(Running& r) {
  if (r.screen_fd < 0) return;
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = read(r.screen_fd, buffer, sizeof buffer);
    if (n <= 0) return;
    count_steps(r.counter, {buffer, static_cast<std::size_t>(n)});
  }
}

std::string failure_message(const PoolJob& job, int status) {
  std::string text = job.name + " failed (" + describe_status(status) + ")";
  const std::string line = last_line(job.request.folder / job.request.stderr_file);
  return line.empty() ? text : text + ": " + line;
}

}  // namespace

// The bytes may be cut anywhere, even inside a header, so the start of the current line is kept in
// the counter between calls. Header lines themselves are not counted, nor is anything before the
// first one.
void count_steps(StepCounter& c, std::string_view bytes) {
  for (char ch : bytes) {
    if (ch == '\n') {
      if (c.head.starts_with(run_header)) {
        c.in_runs = true;
      } else if (c.in_runs) {
        ++c.steps;
      }
      // Only as many bytes as the header has are kept, enough for the comparison at the line's end
      // however long the line is.
      c.head.clear();
    } else if (c.head.size() < run_header.size()) {
      c.head += ch;
    }
  }
}

std::string progress_text(std::int64_t runs_done, std::int64_t runs, std::int64_t steps_done,
                          std::int64_t steps, double elapsed) {
  std::string text = "runs " + std::to_string(runs_done) + " of " + std::to_string(runs) + " done";
  if (steps > 0) text += ", steps " + std::to_string(steps_done) + " of " + std::to_string(steps);
  const std::int64_t total = steps > 0 ? steps : runs;
  const std::int64_t done = steps > 0 ? steps_done : runs_done;
  // No estimate before the first step or run is done, which would divide by zero, nor after the
  // last. With 3 of 10 done after 100 seconds, 100 * 7 / 3 + 0.5 is cut to 233 seconds and shown
  // as 3:53.
  if (done > 0 && done < total) {
    const auto left = static_cast<std::int64_t>(
        elapsed * static_cast<double>(total - done) / static_cast<double>(done) + 0.5);
    char clock[32];
    std::snprintf(clock, sizeof clock, "%lld:%02lld", static_cast<long long>(left / 60),
                  static_cast<long long>(left % 60));
    text += std::string(", ") + clock + " left";
  }
  return text;
}

std::string progress_bar(std::int64_t done, std::int64_t total) {
  constexpr int width = 24;
  // An empty total counts as complete, and a count beyond the total is held at it, so the number
  // of dots cannot become negative. For 1 of 4 the share is 0.25: 6 marks, 18 dots and 25%.
  const double share = total > 0 ? static_cast<double>(std::min(done, total)) / total : 1.0;
  const int full = static_cast<int>(share * width);
  char percent[16];
  std::snprintf(percent, sizeof percent, "] %3d%% ", static_cast<int>(share * 100));
  std::string bar = "[";  // appended, not `+`: GCC 12 warns of a false overlap there
  bar.append(static_cast<std::size_t>(full), '#');
  bar.append(static_cast<std::size_t>(width - full), '.');
  return bar + percent;
}

void block_ensemble_signals() {
  const sigset_t set = ensemble_signals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

namespace {

// The state of one run_pool call.
struct Pool {
  const std::vector<PoolJob>& jobs;
  const PoolOptions& options;
  PoolResult result;
  std::map<pid_t, Running> running;
  std::size_t next = 0;
  std::int64_t done = 0;
  std::int64_t finished_steps = 0;
  ProgressLine progress;

  std::string report() const {
    std::int64_t steps = finished_steps;
    // A running job counts for at most its expected steps, so the sum does not fall back when the
    // job ends and is booked with exactly that number.
    for (const auto& [pid, r] : running) steps += std::min(r.counter.steps, options.steps_per_job);
    const auto n = static_cast<std::int64_t>(jobs.size());
    const std::int64_t total = options.steps_per_job * n;
    const std::string bar = !options.bar ? ""
                            : total > 0  ? progress_bar(steps, total)
                                         : progress_bar(done, n);
    return options.label + bar + progress_text(done, n, steps, total, progress.elapsed());
  }
  void say(const std::string& message) {
    progress.clear();
    std::fprintf(stderr, "%s: %s\n", options.program.c_str(), message.c_str());
  }
};

void start_jobs(Pool& pool) {
  // At least one place, since with none nothing would start and run_pool would return with the
  // jobs undone.
  const auto most = static_cast<std::size_t>(std::max(pool.options.jobs, 1));
  while (pool.result.stop_signal == 0 && pool.next < pool.jobs.size() &&
         pool.running.size() < most) {
    const std::size_t j = pool.next++;
    const PoolJob& job = pool.jobs[j];
    try {
      const pid_t pid = spawn(job.request);
      const auto screen = job.request.folder / job.request.stdout_file;
      // Close-on-exec keeps this descriptor out of the programs started later.
      pool.running[pid] = {j, open(screen.c_str(), O_RDONLY | O_CLOEXEC), {}};
      pool.result.outcomes[j].started = true;
    } catch (const FatalError& e) {
      // A job that cannot be started takes no place: it is counted as done and the loop tries the
      // next one.
      pool.result.outcomes[j].error = job.name + " failed: " + e.what();
      pool.say(pool.result.outcomes[j].error);
      ++pool.done;
    }
  }
}

// Collects every child that has ended.
void reap_children(Pool& pool) {
  int status = 0;
  pid_t pid = 0;
  // Several children ending close together may leave a single pending SIGCHLD, so this goes on
  // until waitpid has no more ended child to give.
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    auto it = pool.running.find(pid);
    if (it == pool.running.end()) continue;
    Running& r = it->second;
    read_screen(r);
    if (r.screen_fd >= 0) close(r.screen_fd);
    PoolOutcome& outcome = pool.result.outcomes[r.job];
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (outcome.ok && pool.options.on_success) pool.options.on_success(r.job);
    if (!outcome.ok) {
      outcome.error = failure_message(pool.jobs[r.job], status);
      // After a stop the jobs end because they were told to, so their failures are kept in the
      // outcome but not printed.
      if (pool.result.stop_signal == 0 && pool.options.say_failures) pool.say(outcome.error);
    }
    pool.finished_steps += pool.options.steps_per_job;
    ++pool.done;
    // The entry goes last, because r refers into it.
    pool.running.erase(it);
    if (pool.options.show_progress && !pool.progress.tty && pool.result.stop_signal == 0)
      std::fprintf(stderr, "%s\n", pool.report().c_str());
  }
}

}  // namespace

// The outcomes stand in the order of the jobs, whatever order they end in. A job never reached
// because of a stop keeps started and ok false and an empty error.
PoolResult run_pool(const std::vector<PoolJob>& jobs, const PoolOptions& options) {
  Pool pool{jobs, options, {}, {}, 0, 0, 0, {}};
  pool.result.outcomes.resize(jobs.size());
  pool.progress.tty = options.show_progress && isatty(2);
  const sigset_t waited = ensemble_signals();
  for (;;) {
    start_jobs(pool);
    // Nothing runs even after start_jobs had its chance, so either every job has been taken or a
    // stop signal forbids new ones.
    if (pool.running.empty()) break;
    // The time limit keeps the progress line moving while no child ends; a timeout simply goes
    // through the same steps below.
    const timespec tick{0, 250'000'000};
    const int sig = sigtimedwait(&waited, nullptr, &tick);
    // Only the first stop signal is recorded and passed on; later ones just wake the loop, which
    // still waits for every child.
    if ((sig == SIGINT || sig == SIGTERM || sig == SIGHUP) && pool.result.stop_signal == 0) {
      pool.result.stop_signal = sig;
      for (const auto& [pid, r] : pool.running) kill(pid, SIGTERM);
    }
    reap_children(pool);
    for (auto& [p, r] : pool.running) read_screen(r);
    if (pool.progress.tty && pool.result.stop_signal == 0) pool.progress.show(pool.report());
  }
  pool.progress.clear();
  if (pool.progress.tty && pool.result.stop_signal == 0)
    std::fprintf(stderr, "%s\n", pool.report().c_str());
  return pool.result;
}

}  // namespace xpassign
