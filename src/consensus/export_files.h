// The files of an export, each made as text before any is written.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "consensus/export.h"
#include "peaklists/peak_list.h"
#include "peaklists/star.h"

namespace xpassign {

// A peak list of the prepared folder's sources, with the frame it came from for NEF files.
struct SourceList {
  std::string source;  // as the mapping names it, inside the prepared folder
  std::string name;    // as the mapping names the list: frame name, or "."
  peaks::PeakList list;
  std::optional<peaks::StarFrame> nef_frame;
  std::string experiment;  // option name, for the Sparky file's name
  std::optional<peaks::StarFrame> molecular_system;  // a NEF source's own, kept whole
};

// Every list of every source the mapping names; each mapped peak must stand in its list at its
// row with its id and positions.
std::vector<SourceList> load_sources(const std::string& prepared, const Mapping& mapping);

struct ExportTexts {
  std::string nef, star, tsv;
  std::vector<std::pair<std::string, std::string>> sparky;  // file name in sparky/, text
};

std::string nef_text(const Mapping& mapping, const ExportPlan& plan,
                     const std::vector<SourceList>& sources);
std::string nmrstar_text(const Mapping& mapping, const ExportPlan& plan);
std::string assignments_text(const Mapping& mapping, const ExportPlan& plan);
std::vector<std::pair<std::string, std::string>> sparky_texts(
    const Mapping& mapping, const ExportPlan& plan, const std::vector<SourceList>& sources);

// OUT written whole or not at all: a temporary folder beside it, renamed at the end. An OUT that
// exists is replaced only when it is an earlier export (it holds assignments.tsv); an empty folder
// is replaced too; anything else is refused.
void write_folder(const std::string& out, const ExportTexts& texts);

}  // namespace xpassign
