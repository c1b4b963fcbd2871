// The files of an export, each made as text before any is written, and the folder they go into.
// The sources are read by export_sources.h; each file has its writer: nef_export.h,
// nmrstar_export.h, sparky_export.h, and assignments.tsv here.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "consensus/export.h"
#include "consensus/export_sources.h"
#include "consensus/nef_export.h"
#include "consensus/nmrstar_export.h"
#include "consensus/sparky_export.h"

namespace xpassign {

struct ExportTexts {
  std::string nef, star, tsv;
  std::vector<std::pair<std::string, std::string>> sparky;  // file name in sparky/, text
};

// assignments.tsv: one row per atom with its shift, confidence and peaks.
std::string assignments_text(const Mapping& mapping, const ExportPlan& plan);

// OUT written whole or not at all: a temporary folder beside it, renamed at the end. An OUT that
// exists is replaced only when it holds nothing but what an export writes (an empty folder too);
// anything else is refused.
void write_folder(const std::string& out, const ExportTexts& texts);

}  // namespace xpassign
