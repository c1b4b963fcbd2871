// The export's Sparky lists: every source list in Sparky's layout with its Assignment column.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "consensus/export.h"
#include "consensus/export_sources.h"

namespace xpassign {

std::vector<std::pair<std::string, std::string>> sparky_texts(
    const Mapping& mapping, const ExportPlan& plan, const std::vector<SourceList>& sources);

}  // namespace xpassign
