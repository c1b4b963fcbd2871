#include "io/channel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "io/fatal.h"
#include "io/stop_signal.h"
#include "io/text.h"

namespace xpassign {

namespace {

// The one check of a file name, for input and output: the trimmed name, or a failure for an empty
// name or one holding a NUL byte (the system would take it only up to the NUL, another file).
std::string checked_name(std::string_view stored_name, std::string& label) {
  std::string name(trimmed_name(stored_name));
  label = file_label(name);
  if (name.empty()) fatal("opening", label, "Bad file specification");
  if (name.find('\0') != std::string::npos) fatal("opening", label, std::strerror(ENOENT));
  return name;
}

FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino), S_ISREG(info.st_mode)};
}

[[noreturn]] void fail_writing(const OutputChannel& out) {
  const int reason = errno != 0 ? errno : EIO;
  // A stop signal that broke off a blocked write (a screen nobody reads) stops as documented.
  if (reason == EINTR) stop_if_signalled();
  fatal("writing", out.label, std::strerror(reason));
}

}  // namespace

InputChannel stdin_channel() {
  return InputChannel{stdin, "standard input", false, false};
}

OutputChannel stdout_channel() {
  return OutputChannel{stdout, "standard output", false};
}

std::string_view trimmed_name(std::string_view stored_name) {
  const std::size_t first = stored_name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = stored_name.find_last_not_of(' ');
  return stored_name.substr(first, last - first + 1);
}

std::string file_label(std::string_view name) {
  return "file '" + escaped(name) + "'";
}

InputChannel open_input(std::string_view stored_name) {
  std::string label;
  const std::string name = checked_name(stored_name, label);
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) fatal("opening", label, std::strerror(errno));
  // Opening a directory for reading succeeds; reading it would not.
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    const int reason = S_ISDIR(info.st_mode) ? EISDIR : errno;
    std::fclose(file);
    fatal("opening", label, std::strerror(reason));
  }
  return InputChannel{file, label, true, false};
}

FileIdentity file_identity(const InputChannel& in) {
  struct stat info {};
  if (in.file == nullptr || fstat(fileno(in.file), &info) != 0) return {};
  return identity_of(info);
}

FileIdentity file_identity(std::string_view stored_name) {
  const std::string name(trimmed_name(stored_name));
  struct stat info {};
  if (name.empty() || name.find('\0') != std::string::npos || stat(name.c_str(), &info) != 0)
    return {};
  return identity_of(info);
}

bool same_regular_file(const FileIdentity& a, const FileIdentity& b) {
  return a.regular && b.regular && a.device == b.device && a.inode == b.inode;
}

void close_input(InputChannel& in) {
  if (in.owns_file && in.file != nullptr) std::fclose(in.file);
  in.file = nullptr;
  in.owns_file = false;
  in.at_end = true;
}

OutputChannel open_output(std::string_view stored_name) {
  std::string label;
  const std::string name = checked_name(stored_name, label);
  // Opened without truncating, so that a file another program run is writing is refused before
  // anything in it changes.
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EINTR) stop_if_signalled();  // a FIFO nobody reads, then a stop signal
  if (fd < 0) fatal("opening", label, std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // An advisory lock held while the file is open; a file system without locks goes unlocked.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      close(fd);
      fatal("opening", label, "it is being written by another program run");
    }
    if (ftruncate(fd, 0) != 0) {
      const int reason = errno;
      close(fd);
      fatal("opening", label, std::strerror(reason));
    }
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int reason = errno;
    close(fd);
    fatal("opening", label, std::strerror(reason));
  }
  return OutputChannel{file, label, true};
}

bool names_open_file(const OutputChannel& open, std::string_view stored_name) {
  const std::string name(trimmed_name(stored_name));
  struct stat named {};
  struct stat opened {};
  if (open.file == nullptr || name.find('\0') != std::string::npos) return false;
  if (stat(name.c_str(), &named) != 0 || fstat(fileno(open.file), &opened) != 0) return false;
  return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void close_output(OutputChannel& out) {
  if (out.file == nullptr) return;
  errno = 0;
  bool ok = std::fflush(out.file) == 0;
  int reason = errno;
  if (out.owns_file) {
    errno = 0;
    if (std::fclose(out.file) != 0 && ok) {
      ok = false;
      reason = errno;
    }
    out.file = nullptr;
    out.owns_file = false;
  }
  if (!ok) {
    errno = reason;
    fail_writing(out);
  }
}

bool next_line(InputChannel& in, std::string& line) {
  line.clear();
  if (in.at_end || in.file == nullptr) return false;
  ++in.line_number;  // the line now being read; taken back when the channel has no more
  // Only characters other than carriage returns make a last line without its line feed.
  bool any = false;
  char buffer[4096];
  std::size_t n = 0;
  try {
    for (;;) {
      const int c = getc_unlocked(in.file);
      if (c == EOF || c == '\n' || n == sizeof buffer) {
        line.append(buffer, n);
        n = 0;
      }
      if (c == '\n') return true;
      if (c == EOF) break;
      if (c != '\r') {
        buffer[n++] = static_cast<char>(c);
        any = true;
      }
    }
  } catch (const std::bad_alloc&) {
    fail_reading(in, "Out of memory");
  }
  if (std::ferror(in.file)) fail_reading(in, std::strerror(errno));
  in.at_end = true;
  if (!any) --in.line_number;
  return any;
}

void fail_reading(const InputChannel& in, std::string_view text, ReadPlace place,
                  std::optional<std::string_view> shown) {
  constexpr std::size_t shown_bytes = 60;
  std::string quoted;
  if (shown) {
    quoted = "'" + escaped(shown->substr(0, shown_bytes)) + "'";
    if (shown->size() > shown_bytes) quoted.insert(quoted.size() - 1, "...");
  }
  std::string where = in.label;
  if (!in.question.empty()) {
    where += " (" + in.question + (shown ? ": " + quoted : "") + ")";
  } else if (place == ReadPlace::past_end) {
    where += in.line_number == 0 ? " (empty)" : " after line " + std::to_string(in.line_number);
  } else {
    where += " line " + std::to_string(in.line_number) + (shown ? " (" + quoted + ")" : "");
  }
  if (in.expected.empty()) fatal("reading", where, text);
  fatal("reading", where, std::string(text) + " (expected " + in.expected + ")");
}

void write_line(OutputChannel& out, std::string_view line) {
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), out.file) != line.size()) fail_writing(out);
  if (std::fwrite("\r\n", 1, 2, out.file) != 2) fail_writing(out);
  if (out.flush_lines && std::fflush(out.file) != 0) fail_writing(out);
}

void write_text_record(OutputChannel& out, std::string_view text) {
  FreeFormRecord record;
  add_text(record, text);
  write_record(out, record);
}

void flush_output(OutputChannel& out) {
  errno = 0;
  if (std::fflush(out.file) != 0 && out.error == 0) out.error = errno != 0 ? errno : EIO;
}

}  // namespace xpassign
