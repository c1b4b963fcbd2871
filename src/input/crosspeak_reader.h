// The crosspeak file of one spectral data set.
#pragma once

#include "io/channel.h"
#include "model/model.h"

namespace xpassign {

// The header `npeak nshift`, then npeak records: nshift values, nshift tolerances, the use limit
// and the label. The candidate lists are left empty.
SpectrumRecord read_crosspeak_file(InputChannel& file);

}  // namespace xpassign
