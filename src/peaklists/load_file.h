// Reads a whole input file into memory; the readers then work on its text and name alone.
#pragma once

#include <cstddef>
#include <string>

namespace xpassign::peaks {

// Far above any peak list or sequence, below what would exhaust a workstation's memory.
constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;

// The bytes of the file; an input error (line 0) when it is missing, a directory, unreadable or
// larger than max_bytes.
std::string load_file(const std::string& path, std::size_t max_bytes = kMaxInputBytes);

}  // namespace xpassign::peaks
