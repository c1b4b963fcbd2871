// The seeds of an ensemble's program runs, derived from one base seed.
#pragma once

#include <cstdint>

namespace xpassign {

// The largest seed handed to a program run (the dialogue asks for seeds below 2147483646).
inline constexpr std::int32_t max_run_seed = 2147483645;

// The seed of program run `index` (1..max_run_seed) of the ensemble with base seed `base`: a
// number from 1 to max_run_seed, never 0 (which would mean the clock). For one base, distinct
// indexes give distinct seeds, and the seeds of neighbouring indexes share no pattern.
std::int32_t run_seed(std::int32_t base, std::int64_t index);

}  // namespace xpassign
