/*
 * Reads a file in blocks of 64 KB and turns each failure into an input error naming the path.
 */
#include "peaklists/load_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "peaklists/peak_list.h"

namespace xpassign::peaks {

std::string load_file(const std::string& path, std::size_t max_bytes) {
  std::error_code ec;
  // Tested first because some platforms open a directory and fail only on reading. With ec the
  // test does not throw, so a missing file reaches the fopen message.
  if (std::filesystem::is_directory(path, ec))
    throw input_error(path, 0, "is a directory, not a file");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) throw input_error(path, 0, std::string("cannot open the file: ") + std::strerror(errno));
  std::string bytes;
  char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
    // Checked before appending, so the text never exceeds max_bytes.
    if (bytes.size() + got > max_bytes) {
      throw input_error(
          path, 0,
          "is larger than the " + std::to_string(max_bytes >> 20) + " MB an input file may have");
    }
    bytes.append(buffer, got);
  }
  // fread returns 0 at the end and on an error alike.
  if (std::ferror(f.get())) throw input_error(path, 0, "cannot read the file");
  return bytes;
}

}  // namespace xpassign::peaks
