// The export's NMR-STAR 3.1 file: an assigned chemical shift list.
#pragma once

#include <string>

#include "consensus/export.h"

namespace xpassign {

std::string nmrstar_text(const Mapping& mapping, const ExportPlan& plan);

}  // namespace xpassign
