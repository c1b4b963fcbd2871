// Runs the built program in a scratch folder of its own and collects what it left behind.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace xpassign::testing {

struct ProgramRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// A fresh empty folder below the build tree, named after the test.
std::filesystem::path scratch_folder(const std::string& name);

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

// Writes `files` (name -> content) into `folder`, then runs `program` there with `answers` on
// standard input and `args` (as the shell reads them) after the program's name.
ProgramRun run_program_in(const std::filesystem::path& folder, const std::string& answers,
                          const std::map<std::string, std::string>& files = {},
                          const std::string& program = XPASSIGN_EXE, const std::string& args = "");

// Starts the program in `folder` with `answers` on standard input and returns at once with its
// process id. Its standard output and error go to the files `folder`.stdout and `folder`.stderr
// beside the folder, so the folder holds only what the program makes.
int start_program_in(const std::filesystem::path& folder, const std::string& answers);

// Lines ending CR LF, joined: crlf({"a", "b"}) is "a\r\nb\r\n".
std::string crlf(std::initializer_list<std::string> lines);

}  // namespace xpassign::testing
