/*
 * Wraps a program's body so that its failures end as one error line and an exit status.
 * guarded_main ignores the write signals first, runs the body, and then checks that standard
 * output was really written; exceptions go through error_line or a plain message to report.
 */
#include "cli/program_main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "io/stop_signal.h"
#include "io/text.h"

namespace xpassign {

namespace {

int report(const Program& program, const std::string& line, bool usage) {
  // What the program has printed so far goes out first, so the error line follows it when both
  // streams share a terminal.
  std::fflush(stdout);
  std::string text = line + "\n";
  if (usage && !program.usage.empty()) {
    text.append(program.usage);
    if (text.back() != '\n') text.push_back('\n');
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return program.failure_status;
}

}  // namespace

std::string error_line(const Program& program, const FatalError& error) {
  if (error.named) return error.line;  // the core's lines carry their name and escaping
  std::string line(program.name);
  line += ": ";
  if (!error.file.empty()) {
    line += error.file;
    if (error.line_number > 0) line += " line " + std::to_string(error.line_number);
    line += ": ";
  }
  line += error.line;
  return escaped(line);
}

void ignore_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int guarded_main(const Program& program, const std::function<int()>& body) {
  ignore_write_signals();
  try {
    const int status = body();
    // Cleared so that a reason found after the flush comes from the flush and not from some
    // earlier call.
    errno = 0;
    // A body that already returned the failure status keeps it, without a second complaint about
    // output.
    if (status != program.failure_status && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
      // A write that failed earlier (and was not checked there) leaves no reason behind.
      const int reason = errno;
      throw failure(std::string("cannot write standard output") +
                    (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()));
    }
    return status;
  } catch (const StopRequest& stop) {
    return end_by_signal(stop, program.name);
  } catch (const FatalError& error) {
    return report(program, error_line(program, error), error.usage);
  } catch (const std::bad_alloc&) {
    return report(program, std::string(program.name) + ": " + std::string(program.out_of_memory),
                  false);
  } catch (const std::exception& error) {
    // A fault of the system (a folder that cannot be made): still one line.
    return report(program, escaped(std::string(program.name) + ": " + error.what()), false);
  }
}

}  // namespace xpassign
