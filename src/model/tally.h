// The running counts of an assignment, and the changes of them that a move makes.
#pragma once

#include <cstdint>

namespace xpassign {

// good: connections whose values agree; bad: that disagree; edge: one-sided; used: filled cells.
struct Tally {
  std::int32_t good = 0;
  std::int32_t bad = 0;
  std::int32_t edge = 0;
  std::int32_t used = 0;
};

inline bool operator==(const Tally& x, const Tally& y) {
  return x.good == y.good && x.bad == y.bad && x.edge == y.edge && x.used == y.used;
}

inline Tally& operator+=(Tally& x, const Tally& y) {
  x.good += y.good, x.bad += y.bad, x.edge += y.edge, x.used += y.used;
  return x;
}

inline Tally operator-(const Tally& x, const Tally& y) {
  return {x.good - y.good, x.bad - y.bad, x.edge - y.edge, x.used - y.used};
}

// The weighted total w1 x good - w2 x bad - w3 x edge + w4 x used, formed in double from left to
// right and stored in single precision: the score of counts, and the energy change of a move.
inline float weighted_total(const Tally& t, const float w[4]) {
  double total = static_cast<double>(t.good) * w[0] - static_cast<double>(t.bad) * w[1];
  total = total - static_cast<double>(t.edge) * w[2];
  total = total + static_cast<double>(t.used) * w[3];
  return static_cast<float>(total);
}

}  // namespace xpassign
