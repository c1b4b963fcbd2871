/*
 * Starts programs as direct children and words their results for messages. spawn forks, and
 * exec_child sets up folder, files and signals in the child before replacing it with the program.
 * A pipe joins the two: an errno arriving through it means the start failed, while end of file
 * means the program is running. The other functions find a companion program, describe a wait
 * status, fetch an error file's last line and quote words for a shell.
 */
#include "ensemble/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "io/fatal.h"

extern char** environ;

namespace xpassign {

namespace fs = std::filesystem;

namespace {

bool executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

// In the child, between fork and exec: only async-signal-safe calls. A failure is sent to the
// parent as its errno through `report` and ends the child.
[[noreturn]] void exec_child(const SpawnRequest& r, char* const* argv, pid_t parent, int report) {
  // The child ends when the ensemble dies, however it dies (SIGKILL, an out-of-memory kill): it
  // gets SIGTERM and stops at its next safe point instead of writing on with no one to wait.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);  // the ensemble died before the line above
  int error = 0;
  const int out_flags = O_WRONLY | O_CREAT | O_TRUNC;
  // The folder change comes before the opens, since the file names are relative to it.
  if (chdir(r.folder.c_str()) != 0) error = errno;
  const char* in = r.stdin_file.empty() ? "/dev/null" : r.stdin_file.c_str();
  const struct {
    int fd;
    const char* name;
    int flags;
  } files[] = {{0, in, O_RDONLY},
               {1, r.stdout_file.c_str(), out_flags},
               {2, r.stderr_file.c_str(), out_flags}};
  for (const auto& f : files) {
    if (error != 0) break;
    const int fd = open(f.name, f.flags, 0644);
    if (fd < 0 || dup2(fd, f.fd) < 0) error = errno;
    // A descriptor of 2 or less is itself a standard stream: had 0 been free, open would return 0,
    // dup2 would change nothing, and closing it would leave the program without input.
    if (fd > 2) close(fd);
  }
  if (error == 0) {
    // Ignored signals and the blocked mask survive execve, so both are reset here; otherwise the
    // program would inherit the ensemble's blocked signals.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGCHLD})
      sigaction(sig, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(r.program.c_str(), argv, environ);
    error = errno;
  }
  const ssize_t written = write(report, &error, sizeof error);
  (void)written;
  _exit(127);
}

}  // namespace

pid_t spawn(const SpawnRequest& r) {
  std::vector<std::string> words{fs::path(r.program).filename().string()};
  words.insert(words.end(), r.args.begin(), r.args.end());
  // Built before the fork because allocating memory in the child is not async-signal-safe. The
  // pointers refer into words, which must stay unchanged until the exec.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    throw failure("cannot start " + r.program + ": " + std::strerror(errno));
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) exec_child(r, argv.data(), parent, report[1]);
  // Saved at once, since the close below may overwrite errno.
  const int fork_error = errno;
  // While the parent held its own write end, the read below would never see end of file.
  close(report[1]);
  int error = 0;
  ssize_t got = -1;
  if (pid > 0) {
    do {
      got = read(report[0], &error, sizeof error);  // nothing: exec succeeded and closed it
    } while (got < 0 && errno == EINTR);
  }
  close(report[0]);
  if (pid < 0) error = fork_error;
  // A child that reported an error is reaped here, as the caller never learns its process id.
  if (pid > 0 && got == static_cast<ssize_t>(sizeof error)) waitpid(pid, nullptr, 0);
  if (pid < 0 || got == static_cast<ssize_t>(sizeof error)) {
    throw failure("cannot start " + r.program + " in " + r.folder.string() + ": " +
                  std::strerror(error));
  }
  return pid;
}

std::string find_companion(const std::string& name) {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && executable(self.parent_path() / name)) return (self.parent_path() / name).string();
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  std::size_t at = 0;
  // Running up to and including the size keeps a trailing empty entry, which means the current
  // folder: "/bin:" gives "/bin", then at = 5 equals the size and yields ".".
  while (at <= dirs.size()) {
    std::size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    const fs::path dir = dirs.substr(at, colon - at).empty() ? "." : dirs.substr(at, colon - at);
    // Made absolute because the child changes its folder before the exec.
    if (executable(dir / name)) return fs::absolute(dir / name).lexically_normal().string();
    at = colon + 1;
  }
  throw failure("cannot find " + name + " beside " +
                (ec ? std::string("this program") : self.parent_path().string()) + " or on PATH");
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  }
  return "wait status " + std::to_string(status);
}

std::string last_line(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) last = line;
  }
  return last;
}

std::string shell_quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
      // quote added and the quoting reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace xpassign
