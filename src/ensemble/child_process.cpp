#include "ensemble/child_process.h"

#include <fcntl.h>
#include <spawn.h>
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

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

bool executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0;
}

}  // namespace

pid_t spawn(const SpawnRequest& r) {
  SpawnSetup s;
  posix_spawn_file_actions_addchdir_np(&s.actions, r.folder.c_str());
  const int out_flags = O_WRONLY | O_CREAT | O_TRUNC;
  if (r.stdin_file.empty()) {
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&s.actions, 0, r.stdin_file.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&s.actions, 1, r.stdout_file.c_str(), out_flags, 0644);
  posix_spawn_file_actions_addopen(&s.actions, 2, r.stderr_file.c_str(), out_flags, 0644);

  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &defaults);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> words{fs::path(r.program).filename().string()};
  words.insert(words.end(), r.args.begin(), r.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, r.program.c_str(), &s.actions, &s.attr, argv.data(), environ);
  if (error != 0) {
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
  while (at <= dirs.size()) {
    std::size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    const fs::path dir = dirs.substr(at, colon - at).empty() ? "." : dirs.substr(at, colon - at);
    if (executable(dir / name)) return fs::absolute(dir / name).lexically_normal().string();
    at = colon + 1;
  }
  throw failure("cannot find " + name + " beside " +
                      (ec ? std::string("this program") : self.parent_path().string()) +
                      " or on PATH");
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
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace xpassign
