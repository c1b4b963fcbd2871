/*
 * Checks the two halves of progress reporting: counting steps in screen output that arrives in
 * pieces, and wording the progress line.
 */
#include <gtest/gtest.h>

#include "ensemble/pool.h"

namespace xpassign {
namespace {

TEST(Progress, StepsCountedFromTheScreenInAnyChunks) {
  const std::string screen =
      " enter number of independent runs\r\n 2  7  3\r\n run number  1\r\n  0.1 good\r\n"
      "  0.2 good\r\n run number  2\r\n  0.1 good\r\n  0.2";  // the last line not yet ended
  for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, screen.size()}) {
    StepCounter c;
    // The counter must carry its state across calls, since a chunk of 1 or 5 characters splits
    // lines; the unfinished last line adds nothing, so 2 + 1 steps.
    for (std::size_t at = 0; at < screen.size(); at += chunk)
      count_steps(c, std::string_view(screen).substr(at, chunk));
    EXPECT_EQ(c.steps, 3) << chunk;
  }
}

TEST(Progress, Line) {
  // 250 steps took 30 s, so the other 750 take 90 s.
  EXPECT_EQ(progress_text(1, 4, 250, 1000, 30.0), "runs 1 of 4 done, steps 250 of 1000, 1:30 left");
  EXPECT_EQ(progress_text(0, 4, 0, 1000, 3.0), "runs 0 of 4 done, steps 0 of 1000");
  EXPECT_EQ(progress_text(4, 4, 1000, 1000, 9.0), "runs 4 of 4 done, steps 1000 of 1000");
  // With no step total the estimate rests on runs: one took 10 s, two remain.
  EXPECT_EQ(progress_text(1, 3, 0, 0, 10.0), "runs 1 of 3 done, 0:20 left");
}

}  // namespace
}  // namespace xpassign
