// Every answer of the dialogue, and what is derived from the answers.
#pragma once

#include <cstdint>
#include <string>

namespace xpassign {

struct RunParameters {
  std::string sequence_file = std::string(20, ' ');
  std::string connection_file = std::string(20, ' ');
  std::int32_t seed = 0;
  float p_empty = 0.0f;  // always 0.4 once the seed is answered
  float w1i = 0.0f, w1f = 0.0f;
  float w2i = 0.0f, w2f = 0.0f;
  float w3i = 0.0f, w3f = 0.0f;
  float w4i = 0.0f, w4f = 0.0f;
  std::int32_t nstep = 0;
  std::int32_t nattempt = 0;
  float dw1 = 0.0f, dw2 = 0.0f, dw3 = 0.0f, dw4 = 0.0f;
  std::int32_t nrun = 0;
  std::string base_name = std::string(5, ' ');
  std::string misc_name = std::string(20, ' ');
};

// The increment of a weight from one step to the next: (final - initial) / (nstep - 1) in double,
// rounded once to single; 0 when nstep is 1 or less.
inline float weight_increment(float initial, float final_value, std::int32_t nstep) {
  if (nstep <= 1) return 0.0f;
  return static_cast<float>((static_cast<double>(final_value) - static_cast<double>(initial)) /
                            (static_cast<double>(nstep) - 1.0));
}

// Sets dw1..dw4 from the initial and final weights and nstep.
inline void derive_weight_increments(RunParameters& params) {
  params.dw1 = weight_increment(params.w1i, params.w1f, params.nstep);
  params.dw2 = weight_increment(params.w2i, params.w2f, params.nstep);
  params.dw3 = weight_increment(params.w3i, params.w3f, params.nstep);
  params.dw4 = weight_increment(params.w4i, params.w4f, params.nstep);
}

}  // namespace xpassign
