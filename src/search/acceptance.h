// The Metropolis test as an integer comparison: a move with energy change dE is accepted when
// the acceptance draw a = m / 2^24 satisfies a <= e^dE, that is m < acceptance_bound(dE).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/score.h"
#include "model/tally.h"
#include "search/draw_map.h"

namespace xpassign {

// The literal test: e^dE >= 1 > a whenever dE >= 0; a NaN dE fails both tests.
inline bool accepted(float de, float a) {
  return de >= 0.0f || static_cast<double>(a) <= std::exp(static_cast<double>(de));
}

// m / 2^24 <= e exactly when m <= floor(e * 2^24): the scaling by 2^24 is exact in double.
inline std::uint32_t acceptance_bound(float de) {
  if (de >= 0.0f) return draw_count;
  if (!(de < 0.0f)) return 0;
  const double e = std::exp(static_cast<double>(de));
  return static_cast<std::uint32_t>(std::floor(e * 16777216.0)) + 1;
}

// Within a step dE is a function of the change of the counts, which takes few values: the bound
// and the change are kept per packed change (see model/score.h), and the slots filled in a step
// are emptied when the next one starts. With six data sets a step's changes take up to a thousand
// values, which 1024 slots kept evicting (e^dE recomputed on 4% of the attempts of a 500-residue
// protein); 4096 slots take them. Only the slots in use are touched, so a step of few changes
// reads few cache lines however many slots there are.
struct AcceptCache {
  static constexpr int bits = 12;
  static constexpr std::size_t size = std::size_t{1} << bits;
  // No change packs to this key: its fields would need a use change of 2^15.
  static constexpr std::uint64_t empty_key = std::uint64_t{1} << 63;
  struct Slot {
    std::uint64_t key = empty_key;
    Tally move;
    std::uint32_t bound = 0;
  };
  std::vector<Slot> slot = std::vector<Slot>(size);
  std::vector<std::uint16_t> filled = std::vector<std::uint16_t>(size);  // this step's, in order
  std::size_t nfilled = 0;
};

inline std::size_t accept_slot(std::uint64_t key) {
  return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - AcceptCache::bits));
}

// Forgets the bounds of the last step.
inline void start_step(AcceptCache& cache) {
  for (std::size_t k = 0; k < cache.nfilled; ++k)
    cache.slot[cache.filled[k]].key = AcceptCache::empty_key;
  cache.nfilled = 0;
}

// Fills the slot of packed change `change` with weights w.
[[gnu::noinline, gnu::cold]] inline const AcceptCache::Slot& accept_fill(AcceptCache& cache,
                                                                         std::uint64_t change,
                                                                         const float w[4]) {
  const std::size_t k = accept_slot(change);
  AcceptCache::Slot& slot = cache.slot[k];
  if (slot.key == AcceptCache::empty_key) {
    cache.filled[cache.nfilled++] = static_cast<std::uint16_t>(k);
  }
  slot.key = change;
  slot.move = packed_change(change);
  slot.bound = acceptance_bound(weighted_total(slot.move, w));
  return slot;
}

// The slot of the packed change `change` in this step; `slots` is cache.slot.data(), held by the
// caller so that the lookup is one load.
inline const AcceptCache::Slot& accept_lookup(AcceptCache& cache, const AcceptCache::Slot* slots,
                                              std::uint64_t change, const float w[4]) {
  const AcceptCache::Slot& slot = slots[accept_slot(change)];
  if (slot.key == change) [[likely]]
    return slot;
  return accept_fill(cache, change, w);
}

}  // namespace xpassign
