// What the writers of an export share: STAR frames and loops built value by value, the names
// and numbers every file spells alike, and the assignment a source peak's dimension gets.
#pragma once

#include <array>
#include <set>
#include <string>

#include "consensus/export.h"
#include "consensus/export_sources.h"
#include "peaklists/star.h"

namespace xpassign::exporting {

// A fault of the export: one line naming what could not be made.
[[noreturn]] void fail_export(const std::string& what);

// A value as the text says it; "." (null); the text, or null when it is empty or ".".
peaks::StarValue value(std::string text);
peaks::StarValue null_value();
peaks::StarValue maybe(const std::string& text);

// A frame of a category (NEF or NMR-STAR spelling of its framecode tags), its items, its loops.
void add_item(peaks::StarFrame& frame, const std::string& tag, peaks::StarValue v);
peaks::StarFrame start_frame(const std::string& category, const std::string& name, bool nef);
peaks::StarLoop start_loop(const std::string& category, const std::vector<std::string>& columns);

// NEF names every residue's chain; a source without chains has the one chain A.
std::string chain_of(const MappedResidue& r);

// An atom's element and isotope number ("C", "13"); a fraction with two decimals.
const char* element_of(const std::string& atom);
const char* isotope_of(const std::string& atom);
std::string two_decimals(double fraction);

// The residues a shift's record is given to when it is more than one, "A 12 GLN, A 40 LYS".
std::string shared_text(const Mapping& mapping, const AtomShift& shift);

// The atom the consensus gives one dimension of a source peak, or nullptr.
const DimensionAtom* assignment_of(const ExportPlan& plan, const SourceList& source, int row,
                                   peaks::Nucleus nucleus);

// The shortest decimal without exponent that reads back as v.
std::string number_text(double v);

// The file's text; a value STAR cannot hold fails naming `what`.
std::string star_file_text(const peaks::StarFile& star, const std::string& what);

// `name`, or name_2, name_3 ... when it is used already; then it is used.
std::string unique_name(std::set<std::string>& used, const std::string& name);

}  // namespace xpassign::exporting
