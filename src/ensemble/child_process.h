// Child processes started with fork and exec: no shell between the ensemble and a program run.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace xpassign {

struct SpawnRequest {
  std::string program;            // an absolute path
  std::vector<std::string> args;  // after the program name
  std::filesystem::path folder;   // the child's working directory
  std::string stdin_file;         // relative to `folder`; empty: /dev/null
  std::string stdout_file;        // relative to `folder`, created or replaced
  std::string stderr_file;
};

// Starts the child with the default disposition of every signal and nothing blocked; the child
// gets SIGTERM when the ensemble dies (Linux's parent-death signal), so no run outlives it.
// Returns its process id; a child that cannot be started is an error.
pid_t spawn(const SpawnRequest& request);

// The absolute path of `name`: the file beside this executable if there is one, else the first
// on PATH; an error when there is none.
std::string find_companion(const std::string& name);

// How a child ended, for messages: "exit status 255", "signal 9 (Killed)".
std::string describe_status(int wait_status);

// The last line of the named file holding anything but blanks ("" if none).
std::string last_line(const std::filesystem::path& file);

// Shell quoting for a word printed for a shell to run: single quotes around every byte.
std::string shell_quote(const std::string& word);

}  // namespace xpassign
