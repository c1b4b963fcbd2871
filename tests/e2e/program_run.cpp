/*
 * Prepares a scratch folder, runs a program there with its answers on standard input, and hands
 * back exit status and output for the tests to compare. One runner waits and returns everything;
 * the other forks and leaves waiting and reading to its caller. Files are written and read in
 * binary, so CR LF line ends reach the comparisons unchanged.
 */
#include "e2e/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace xpassign::testing {

std::filesystem::path scratch_folder(const std::string& name) {
  std::filesystem::path folder = std::filesystem::current_path() / "scratch" / name;
  // Clears what an earlier run left; two tests running at once must therefore not share a name.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ProgramRun run_program_in(const std::filesystem::path& folder, const std::string& answers,
                          const std::map<std::string, std::string>& files,
                          const std::string& program, const std::string& args) {
  for (const auto& [name, content] : files) write_file(folder / name, content);
  write_file(folder / ".answers", answers);
  // The folder and program are quoted, but args go to the shell as they are, so callers quote them
  // themselves.
  std::string command = "cd '" + folder.string() + "' && '" + program + "' " + args +
                        " < .answers > .stdout 2> .stderr";
  ProgramRun run;
  int raw = std::system(command.c_str());
  // -1 means the shell itself did not exit normally.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_file(folder / ".stdout");
  run.err = read_file(folder / ".stderr");
  // Removed so that the folder keeps just the inputs and what the program made.
  std::filesystem::remove(folder / ".answers");
  std::filesystem::remove(folder / ".stdout");
  std::filesystem::remove(folder / ".stderr");
  return run;
}

int start_program_in(const std::filesystem::path& folder, const std::string& answers) {
  const std::string side = folder.string() + ".";
  write_file(side + "answers", answers);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit, so it never returns into the test code.
    if (chdir(folder.c_str()) != 0) _exit(127);
    dup2(open((side + "answers").c_str(), O_RDONLY), 0);
    dup2(open((side + "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open((side + "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    execl(XPASSIGN_EXE, XPASSIGN_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

std::string crlf(std::initializer_list<std::string> lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

}  // namespace xpassign::testing
