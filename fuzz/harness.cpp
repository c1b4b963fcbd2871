/*
 * Gives the fuzz targets a private scratch folder, channels over memory and a way to close files
 * that an interrupted run left open. start_harness must come first, because it enters the folder
 * that the relative names of put_file and of the program's output resolve to. The link-time
 * wrappers record streams in a shared set while tracking is on, and end_tracking closes what
 * remains there. The harness opens its own streams past the wrappers, so they stay out of that
 * set. Whole-program inputs are split, screened for slow crosspeak files and only then written to
 * disk.
 */
#include "harness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>

#include "io/fatal.h"

namespace {

bool tracking = false;
// The set is built on first use, so a wrapped fclose can run before this file's static objects are
// initialised.
std::set<std::FILE*>& tracked() {
  static std::set<std::FILE*> files;
  return files;
}

}  // namespace

// The stages open files through fopen and fdopen; the fuzz link wraps them
// (-Wl,--wrap=fopen,--wrap=fdopen,--wrap=fclose).
extern "C" std::FILE* __real_fopen(const char* name, const char* mode);
extern "C" std::FILE* __real_fdopen(int fd, const char* mode);
extern "C" int __real_fclose(std::FILE* file);

extern "C" std::FILE* __wrap_fopen(const char* name, const char* mode) {
  std::FILE* file = __real_fopen(name, mode);
  if (file != nullptr && tracking) tracked().insert(file);
  return file;
}

extern "C" std::FILE* __wrap_fdopen(int fd, const char* mode) {
  std::FILE* file = __real_fdopen(fd, mode);
  if (file != nullptr && tracking) tracked().insert(file);
  return file;
}

extern "C" int __wrap_fclose(std::FILE* file) {
  // The stream leaves the set before it is closed; a stale pointer would be closed a second time
  // by end_tracking. Erasing one that was not recorded does nothing.
  tracked().erase(file);
  return __real_fclose(file);
}

namespace xpassign::fuzz {

namespace {
std::filesystem::path folder;
}

void start_harness(const char* target) {
  std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  // The process number keeps parallel runs of a target apart, and remove_all clears what an
  // earlier process with the same number left.
  folder = base / ("xpassign-fuzz-" + std::string(target) + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  if (chdir(folder.c_str()) != 0) violated("cannot enter the scratch folder");
  // The folder goes when the process ends normally; a crashed run leaves it for inspection.
  std::atexit([] {
    std::error_code ignored;
    // The process leaves the folder before deleting it, and the error codes keep a failure from
    // throwing inside an exit handler.
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(folder, ignored);
  });
}

// The bytes are not copied, so the caller's buffer must outlive the channel. Empty input uses
// /dev/null because fmemopen may refuse a size of 0. The cast is harmless as the stream is only
// read.
InputChannel memory_channel(std::string_view bytes, std::string label) {
  std::FILE* file = bytes.empty() ? __real_fopen("/dev/null", "rb")
                                  : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  if (file == nullptr) violated("cannot open a memory channel");
  return InputChannel{file, std::move(label), false, false};
}

// Clearing the pointer makes a second call do nothing.
void close_memory_channel(InputChannel& in) {
  if (in.file != nullptr) __real_fclose(in.file);
  in.file = nullptr;
}

OutputChannel& screen_sink() {
  // Opened once and kept for the whole process. The first call may come while tracking is on, and
  // through the wrapped fopen end_tracking would then close the sink for later inputs.
  static OutputChannel sink{__real_fopen("/dev/null", "wb"), "standard output", false};
  return sink;
}

void reset_folder() {
  std::error_code ignored;
  // Only the entries go; the folder itself stays, since it is the working directory.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

void put_file(const std::string& name, std::string_view content) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) violated("cannot write " + name + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done; a result of 0 counts
    // as failure, or the loop might never end.
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) violated("cannot write " + name);
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// Returns views into data, and at least one section even for empty input.
std::vector<std::string_view> split_sections(std::string_view data) {
  std::vector<std::string_view> sections;
  constexpr std::string_view separator = "\n~~\n";
  for (;;) {
    // The line feed that would open this separator was already consumed with the one before:
    // "a\n~~\n~~\nb" gives "a\n", an empty section and "b".
    if (data.substr(0, 3) == separator.substr(1)) {  // a section without any line
      sections.push_back({});
      data.remove_prefix(3);
      continue;
    }
    const std::size_t at = data.find(separator);
    if (at == std::string_view::npos) {
      sections.push_back(data);
      return sections;
    }
    // The line feed before the separator belongs to the section: its last line is complete.
    sections.push_back(data.substr(0, at + 1));
    data.remove_prefix(at + separator.size());
  }
}

std::vector<std::string_view> put_program_input(std::string_view data) {
  const std::vector<std::string_view> sections = split_sections(data);
  // Sections 2 to 4 are the three crosspeak files. They are tested before the folder is emptied,
  // so a skipped input writes nothing.
  for (std::size_t i = 2; i <= 4 && i < sections.size(); ++i) {
    if (is_slow_crosspeak_file(sections[i])) return {};
  }
  reset_folder();
  for (std::size_t i = 1; i < sections.size() && i <= std::size(program_files); ++i) {
    put_file(program_files[i - 1], sections[i]);
  }
  return sections;
}

void begin_tracking() {
  tracked().clear();
  tracking = true;
}

void end_tracking() {
  tracking = false;
  // The unwrapped fclose leaves the set alone; the wrapper would erase entries from it during this
  // loop.
  for (std::FILE* file : tracked()) __real_fclose(file);
  tracked().clear();
}

// Aborting rather than throwing means that no catch block of a target can swallow the failure.
void violated(const std::string& what) {
  std::fprintf(stderr, "invariant violated: %s\n", what.c_str());
  std::abort();
}

bool is_slow_crosspeak_file(std::string_view file) {
  InputChannel header = memory_channel(file);
  std::int32_t npeak = 0, nshift = 0;
  ReadItem items[2] = {integer_item(npeak), integer_item(nshift)};
  bool slow = false;
  try {
    free_form_read(header, items);
    // Reached only if both header numbers were read. A header that fails counts as not slow, which
    // leaves the error to the target's own read.
    slow = nshift > 1000;
  } catch (const FatalError&) {
  }
  close_memory_channel(header);
  return slow;
}

}  // namespace xpassign::fuzz
