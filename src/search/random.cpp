#include "search/random.h"

namespace xpassign {

std::int32_t clock_seed_value(const std::tm& local) {
  // For years up to 9999 the value stays below 2^31 and is never 0; the arithmetic wraps modulo
  // 2^32 (as 32-bit integers do) should a leap second push it further.
  std::uint32_t seed =
      static_cast<std::uint32_t>(local.tm_sec) * 59u + static_cast<std::uint32_t>(local.tm_min);
  seed = seed * 23u + static_cast<std::uint32_t>(local.tm_hour);
  seed = seed * 31u + static_cast<std::uint32_t>(local.tm_mday);
  seed = seed * 12u + static_cast<std::uint32_t>(local.tm_mon + 1);
  seed = seed * 70u + static_cast<std::uint32_t>(local.tm_year + 1900);
  return static_cast<std::int32_t>(seed);
}

void clock_seed(RandomStream& stream) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  set_seed(stream, clock_seed_value(local));
}

}  // namespace xpassign
