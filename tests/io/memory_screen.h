// A screen that writes into memory, for checking the records a stage writes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/channel.h"

namespace xpassign::testing {

struct MemoryScreen {
  char* buffer = nullptr;
  std::size_t size = 0;
  OutputChannel channel;
  MemoryScreen() { channel = OutputChannel{open_memstream(&buffer, &size), "memory", false}; }
  ~MemoryScreen() {
    std::fclose(channel.file);
    std::free(buffer);
  }
  std::string text() {
    std::fflush(channel.file);
    return std::string(buffer, size);
  }
};

}  // namespace xpassign::testing
