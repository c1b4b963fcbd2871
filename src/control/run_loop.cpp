/*
 * Makes one run of the search: sets the starting weights and performs steps 1 to nstep with the
 * step function the scorer selects, all working on the same state and random stream.
 */
#include "control/run_loop.h"

#include <algorithm>

namespace xpassign {

void run_search(const Model& model, const SearchSetup& setup, SearchState& state,
                RandomStream& stream, const RunParameters& params, Scorer scorer,
                const StepObserver& after_step) {
  start_run(model, setup, state);
  const float initial[4] = {params.w1i, params.w2i, params.w3i, params.w4i};
  std::copy(initial, initial + 4, state.w);
  for (std::int32_t k = 1; k <= params.nstep; ++k) {
    const float faccept = scorer == Scorer::fast
                              ? run_step(model, setup, state, stream, params, k)
                              : run_step_plain(model, setup, state, stream, params, k);
    // An empty observer is skipped, because calling an empty std::function throws.
    if (after_step) after_step(k, faccept);
  }
}

}  // namespace xpassign
