// The random stream: a 32-bit linear congruential generator whose top 24 bits give a real in
// [0, 1). One stream per program run, held by the caller.
#pragma once

#include <cstdint>
#include <ctime>

namespace xpassign {

inline constexpr std::uint32_t unseeded_state = 183608127u;

struct RandomStream {
  std::uint32_t rng_state = unseeded_state;
};

// A seed of 0 gives the unseeded stream; any other seed is taken as its 32-bit pattern.
inline void set_seed(RandomStream& stream, std::int32_t v) {
  stream.rng_state = v != 0 ? static_cast<std::uint32_t>(v) : unseeded_state;
}

// Advances the stream one step; the result is a multiple of 2^-24, exact in single precision.
inline float random_real(RandomStream& stream) {
  stream.rng_state = stream.rng_state * 69069u + 1u;
  return static_cast<float>(stream.rng_state >> 8) * (1.0f / 16777216.0f);
}

// The seed made from a local date and time (year, month 1..12, day, hour, minute, second).
std::int32_t clock_seed_value(const std::tm& local);

// Seeds the stream from the local date and time.
void clock_seed(RandomStream& stream);

}  // namespace xpassign
