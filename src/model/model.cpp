#include "model/model.h"

namespace xpassign {

Assignment make_assignment(const Model& model) {
  Assignment a;
  a.nres = model.nres;
  a.nspec = model.nspec > 0 ? model.nspec : 0;
  a.cells.assign(static_cast<std::size_t>(a.nres) * static_cast<std::size_t>(a.nspec), 0);
  return a;
}

}  // namespace xpassign
