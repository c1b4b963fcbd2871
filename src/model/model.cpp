/*
 * Builds an assignment table with no crosspeak given and both border rows set.
 */
#include "model/model.h"

#include <algorithm>

namespace xpassign {

Assignment make_assignment(const Model& model) {
  Assignment a;
  a.nres = model.nres;
  a.nspec = model.nspec > 0 ? model.nspec : 0;
  a.cells.assign((static_cast<std::size_t>(a.nres) + 2) * static_cast<std::size_t>(a.nspec), 0);
  for (std::int32_t s = 1; s <= a.nspec; ++s) {
    // A negative npeak counts as 0, so the outside index is at least 1, distinct from 0 (none).
    const std::int32_t outside =
        std::max(model.spectrum[static_cast<std::size_t>(s - 1)].npeak, 0) + 1;
    assign(a, 0, s) = outside;
    assign(a, a.nres + 1, s) = outside;
  }
  return a;
}

}  // namespace xpassign
