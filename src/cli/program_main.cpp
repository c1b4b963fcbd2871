#include "cli/program_main.h"

#include <cstdio>
#include <new>

#include "io/text.h"

namespace xpassign {

namespace {

int report(const Program& program, const std::string& line, bool usage) {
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

int guarded_main(const Program& program, const std::function<int()>& body) {
  try {
    return body();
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
