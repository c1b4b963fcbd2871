#include "ensemble/seeds.h"

namespace xpassign {

namespace {

constexpr std::uint32_t mask31 = 0x7fffffffu;

// A bijection of the 31-bit numbers chosen by the key: each stage (xor or add of a constant,
// multiplication by an odd number, xor with a right shift) is invertible modulo 2^31.
std::uint32_t permute31(std::uint32_t x, std::uint64_t key) {
  const std::uint32_t k1 = static_cast<std::uint32_t>(key) & mask31;
  const std::uint32_t k2 = static_cast<std::uint32_t>(key >> 32) & mask31;
  for (int round = 0; round < 2; ++round) {
    x = (x ^ k1) & mask31;
    x = (x * 0x2c1b3c6du) & mask31;
    x ^= x >> 15;
    x = (x + k2) & mask31;
    x = (x * 0x297a2d39u) & mask31;
    x ^= x >> 12;
  }
  return x;
}

std::uint64_t spread(std::uint32_t base) {
  std::uint64_t z = base + 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

std::int32_t run_seed(std::int32_t base, std::int64_t index) {
  const std::uint64_t key = spread(static_cast<std::uint32_t>(base));
  // Walking the permutation's cycle until it lands on a seed keeps it a bijection of 1..max.
  std::uint32_t x = static_cast<std::uint32_t>(index) & mask31;
  do {
    x = permute31(x, key);
  } while (x == 0 || x > static_cast<std::uint32_t>(max_run_seed));
  return static_cast<std::int32_t>(x);
}

}  // namespace xpassign
