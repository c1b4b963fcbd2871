/*
 * Builds the pieces that the export's writers put together: STAR values, frames and loops,
 * spellings of names and numbers, and lookups in the plan and the mapping. A frame starts with its
 * category and framecode items, and further items are appended in the order of the calls. A value
 * that STAR cannot hold leaves through fail_export as an exception, so no half-made text is
 * returned.
 */
#include "consensus/export_common.h"

#include <charconv>
#include <stdexcept>

#include "io/fatal.h"
#include "peaklists/star_writer.h"

namespace xpassign::exporting {

using peaks::StarFrame;
using peaks::StarLoop;
using peaks::StarValue;

void fail_export(const std::string& what) {
  throw failure(what, false);
}

StarValue value(std::string text) {
  return peaks::star_text(std::move(text));
}

StarValue null_value() {
  StarValue v;
  v.text.push_back('.');  // not `= "."`: GCC 12 warns of a false overlap there
  v.null = true;
  return v;
}

StarValue maybe(const std::string& text) {
  // An empty text and "." both become the null value, so a caller can pass a field on without
  // testing it first.
  return text.empty() || text == "." ? null_value() : value(text);
}

void add_item(StarFrame& frame, const std::string& tag, StarValue v) {
  frame.items.push_back({tag, std::move(v), 0});
}

StarFrame start_frame(const std::string& category, const std::string& name, bool nef) {
  StarFrame frame;
  frame.name = name;
  const std::string prefix = "_" + category + ".";
  // The NMR-STAR spelling writes the fixed category assigned_chemical_shifts; there `category`
  // only sets the prefix of the tags.
  add_item(frame, prefix + (nef ? "sf_category" : "Sf_category"),
           value(nef ? category : "assigned_chemical_shifts"));
  add_item(frame, prefix + (nef ? "sf_framecode" : "Sf_framecode"), value(name));
  return frame;
}

StarLoop start_loop(const std::string& category, const std::vector<std::string>& columns) {
  StarLoop loop;
  for (const std::string& c : columns) loop.tags.push_back("_" + category + "." + c);
  return loop;
}

// NEF names every residue's chain; a source without chains has the one chain A.
std::string chain_of(const MappedResidue& r) {
  return r.chain.empty() || r.chain == "." ? "A" : r.chain;
}

const char* element_of(const std::string& atom) {
  // Only the first letter counts: "HA" gives "H", and whatever is neither H nor N is taken as
  // carbon. isotope_of makes the same choice.
  return atom[0] == 'H' ? "H" : atom[0] == 'N' ? "N" : "C";
}

const char* isotope_of(const std::string& atom) {
  return atom[0] == 'H' ? "1" : atom[0] == 'N' ? "15" : "13";
}

std::string two_decimals(double fraction) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", fraction);
  return buffer;
}

// The residues a shift's record is given to when it is more than one, "A 12 GLN, A 40 LYS".
std::string shared_text(const Mapping& mapping, const AtomShift& shift) {
  std::string text;
  for (int other : shift.shared_with) {
    const MappedResidue& r = mapping.residues[static_cast<std::size_t>(other)];
    text += (text.empty() ? "" : ", ") + chain_of(r) + " " + r.sequence_code + " " + r.residue_name;
  }
  return text;
}

const DimensionAtom* assignment_of(const ExportPlan& plan, const SourceList& source, int row,
                                   peaks::Nucleus nucleus) {
  const auto found = plan.peak_atoms.find(PeakKey{source.source, source.name, row});
  if (found == plan.peak_atoms.end()) return nullptr;
  // The index follows the order H, N, C. Other falls to 2 here but is refused on the next line,
  // and a negative residue means that the dimension has no atom. The pointer returned points into
  // the plan.
  const std::size_t n = nucleus == peaks::Nucleus::H ? 0 : nucleus == peaks::Nucleus::N ? 1 : 2;
  if (nucleus == peaks::Nucleus::Other || found->second[n].residue < 0) return nullptr;
  return &found->second[n];
}

// The shortest decimal without exponent that reads back as v.
std::string number_text(double v) {
  // Fixed notation can need over 300 characters, 309 digits for the largest double, so 400 are
  // enough and the error code is not tested.
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return std::string(buffer, end.ptr);
}

std::string star_file_text(const peaks::StarFile& star, const std::string& what) {
  try {
    return peaks::write_star(star);
  } catch (const std::invalid_argument& error) {
    fail_export("cannot write " + what + ": " + error.what());
  }
}

std::string unique_name(std::set<std::string>& used, const std::string& name) {
  std::string out = name;
  // insert() tests and claims the name in one step: with "a" and "a_2" used, "a" comes out as
  // "a_3".
  for (int n = 2; !used.insert(out).second; ++n) out = name + "_" + std::to_string(n);
  return out;
}

}  // namespace xpassign::exporting
