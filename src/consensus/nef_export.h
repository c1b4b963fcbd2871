// The export's NEF file: the molecular system, the shift list and every source list as a
// spectrum frame with its assignment columns filled.
#pragma once

#include <string>
#include <vector>

#include "consensus/export.h"
#include "consensus/export_sources.h"

namespace xpassign {

std::string nef_text(const Mapping& mapping, const ExportPlan& plan,
                     const std::vector<SourceList>& sources);

}  // namespace xpassign
