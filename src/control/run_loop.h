// The run loop: one independent run of the search, written once for the program, the benchmarks
// and the tests.
#pragma once

#include <cstdint>
#include <functional>

#include "model/model.h"
#include "model/run_parameters.h"
#include "search/anneal.h"
#include "search/random.h"

namespace xpassign {

enum class Scorer { fast, plain };

// Called after step k with the step's fraction of accepted moves.
using StepObserver = std::function<void(std::int32_t k, float faccept)>;

// Places the pre-assigned residues, then makes steps 1..nstep. With no step the initial weights
// stand for the last step's.
void run_search(const Model& model, const SearchSetup& setup, SearchState& state,
                RandomStream& stream, const RunParameters& params, Scorer scorer = Scorer::fast,
                const StepObserver& after_step = {});

}  // namespace xpassign
