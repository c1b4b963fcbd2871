#include "consensus/export_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "io/fatal.h"
#include "peaklists/experiment.h"
#include "peaklists/load_file.h"
#include "peaklists/nef_reader.h"
#include "peaklists/nmrstar_reader.h"
#include "peaklists/sparky_reader.h"
#include "peaklists/star_writer.h"
#include "peaklists/table_reader.h"
#include "peaklists/text.h"
#include "xpassign_version.h"

namespace xpassign {

namespace fs = std::filesystem;
using peaks::StarFrame;
using peaks::StarItem;
using peaks::StarLoop;
using peaks::StarValue;

namespace {

constexpr const char* kShiftList = "nef_chemical_shift_list_xpassign";

[[noreturn]] void fail(const std::string& what) {
  throw failure(what, false);
}

bool ends_with_nocase(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         peaks::equal_nocase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

// A source path of the mapping stays inside the prepared folder.
void check_inside(const MappedPeak& peak, const Mapping& mapping) {
  const fs::path path(peak.source);
  bool ok = !path.is_absolute();
  for (const fs::path& part : path) ok = ok && part != "..";
  if (!ok) {
    fail(mapping.file + " line " + std::to_string(peak.line) + ": the source " +
         peaks::shown(peak.source) + " is not inside the prepared folder");
  }
}

std::vector<SourceList> read_source(const std::string& prepared, const std::string& source,
                                    const std::string& experiment) {
  const std::string path = prepared + "/" + source;
  std::vector<SourceList> out;
  try {
    const std::string text = peaks::load_file(path);
    if (ends_with_nocase(source, ".nef") || ends_with_nocase(source, ".str")) {
      const peaks::StarFile star = peaks::parse_star(text, path);
      const bool nef = ends_with_nocase(source, ".nef");
      const peaks::PeakFile file =
          nef ? peaks::read_nef(star, path) : peaks::read_nmrstar(star, path);
      for (const peaks::PeakList& list : file.lists) {
        SourceList s{source, list.name, list, std::nullopt, experiment, std::nullopt};
        if (nef) {
          for (const peaks::StarBlock& block : star.blocks) {
            for (const StarFrame& frame : block.frames) {
              if (frame.name == list.name) s.nef_frame = frame;
              if (frame.name == "nef_molecular_system") s.molecular_system = frame;
            }
          }
        }
        if (list.experiment != peaks::Experiment::Unknown)
          s.experiment = peaks::option_name(list.experiment);
        out.push_back(std::move(s));
      }
    } else {
      const peaks::Experiment e = peaks::experiment_from_option(experiment);
      peaks::PeakList list = peaks::is_sparky_list(text) ? peaks::read_sparky(text, path, e)
                                                         : peaks::read_table(text, path, e);
      out.push_back({source, ".", std::move(list), std::nullopt, experiment, std::nullopt});
    }
  } catch (const FatalError& error) {
    fail(error.file + (error.line_number > 0 ? " line " + std::to_string(error.line_number) : "") + ": " +
         error.what());
  }
  return out;
}

// The dimension of a list that holds a nucleus (the first such), or -1.
int dimension_of(const peaks::PeakList& list, peaks::Nucleus nucleus) {
  for (std::size_t d = 0; d < list.nucleus.size(); ++d) {
    if (list.nucleus[d] == nucleus) return static_cast<int>(d);
  }
  return -1;
}

// Every peak of a list by its row, made once, so that a mapping of many rows is checked in time
// linear in its size.
using RowIndex = std::map<int, const peaks::Peak*>;

void check_peak(const MappedPeak& peak, const SourceList& source, const RowIndex& rows,
                const Mapping& mapping) {
  const std::string where = mapping.file + " line " + std::to_string(peak.line) + ": peak " +
                            peaks::shown(peak.peak_id) + " of " + peak.source +
                            (peak.list == "." ? "" : " list " + peak.list);
  const auto at = rows.find(peak.row);
  const peaks::Peak* found = at == rows.end() ? nullptr : at->second;
  if (found == nullptr) fail(where + ": the list has no peak at row " + std::to_string(peak.row));
  if (found->id != peak.peak_id) {
    fail(where + ": row " + std::to_string(peak.row) + " of the list is peak " +
         peaks::shown(found->id));
  }
  const std::pair<const std::string*, peaks::Nucleus> dims[] = {
      {&peak.h, peaks::Nucleus::H}, {&peak.n, peaks::Nucleus::N}, {&peak.c, peaks::Nucleus::C}};
  for (const auto& [text, nucleus] : dims) {
    if (*text == ".") continue;
    const int d = dimension_of(source.list, nucleus);
    if (d < 0 || found->position_text[static_cast<std::size_t>(d)] != *text) {
      fail(where + ": the " + peaks::nucleus_name(nucleus) + " position " + *text +
           (d < 0 ? " has no dimension in the list"
                  : " is " + found->position_text[static_cast<std::size_t>(d)] + " in the list"));
    }
  }
}

StarValue value(std::string text) {
  return peaks::star_text(std::move(text));
}

StarValue null_value() {
  StarValue v;
  v.text = ".";
  v.null = true;
  return v;
}

StarValue maybe(const std::string& text) {
  return text.empty() || text == "." ? null_value() : value(text);
}

void add_item(StarFrame& frame, const std::string& tag, StarValue v) {
  frame.items.push_back({tag, std::move(v), 0});
}

StarFrame start_frame(const std::string& category, const std::string& name, bool nef) {
  StarFrame frame;
  frame.name = name;
  const std::string prefix = "_" + category + ".";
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

// A name of 128 bits from the text, so that the same export always gets the same name.
std::string stable_uuid(const std::string& text) {
  std::uint64_t a = 1469598103934665603ULL, b = 1099511628211ULL * 31;
  for (const unsigned char c : text) {
    a = (a ^ c) * 1099511628211ULL;
    b = (b ^ c) * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  char buffer[40];
  std::snprintf(
      buffer, sizeof buffer, "%08llx-%04llx-%04llx-%04llx-%012llx",
      static_cast<unsigned long long>(a >> 32), static_cast<unsigned long long>((a >> 16) & 0xffff),
      static_cast<unsigned long long>(a & 0xffff), static_cast<unsigned long long>(b >> 48),
      static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return buffer;
}

const char* classification_of(const std::string& experiment) {
  static const std::map<std::string, const char*> codes = {{"hsqc", "H[N]"},
                                                           {"hnco", "H[N[CO]]"},
                                                           {"hncaco", "H[N[ca[CO]]]"},
                                                           {"hnca", "H[N[CA]]"},
                                                           {"hncoca", "H[N[co[CA]]]"},
                                                           {"hncacb", "H[N[{CA|ca[Cali]}]]"},
                                                           {"cbcaconh", "h{CA|Cca}coNH"}};
  const auto found = codes.find(experiment);
  return found == codes.end() ? "." : found->second;
}

// The (chain, sequence code) of every row of a NEF source's sequence loop.
std::set<std::pair<std::string, std::string>> sequence_rows(const StarFrame& frame) {
  std::set<std::pair<std::string, std::string>> rows;
  const peaks::StarLoop* loop = peaks::find_loop(frame, "_nef_sequence");
  if (loop == nullptr) return rows;
  const int chain = peaks::find_column(*loop, "_nef_sequence.chain_code");
  const int code = peaks::find_column(*loop, "_nef_sequence.sequence_code");
  if (chain < 0 || code < 0) return rows;
  for (std::size_t r = 0; r < loop->rows(); ++r)
    rows.insert({loop->at(r, static_cast<std::size_t>(chain)).text,
                 loop->at(r, static_cast<std::size_t>(code)).text});
  return rows;
}

// The frame with the sequence loop's columns NEF requires added as "." where the source left
// them out.
StarFrame with_nef_columns(StarFrame frame) {
  for (StarLoop& loop : frame.loops) {
    if (loop.tags.empty() || !loop.tags[0].starts_with("_nef_sequence.")) continue;
    for (const char* tag : {"_nef_sequence.residue_variant", "_nef_sequence.cis_peptide"}) {
      if (peaks::find_column(loop, tag) >= 0) continue;
      const std::size_t width = loop.tags.size(), rows = loop.rows();
      std::vector<StarValue> values;
      for (std::size_t r = 0; r < rows; ++r) {
        values.insert(values.end(), loop.values.begin() + static_cast<std::ptrdiff_t>(r * width),
                      loop.values.begin() + static_cast<std::ptrdiff_t>((r + 1) * width));
        values.push_back(null_value());
      }
      loop.tags.push_back(tag);
      loop.values = std::move(values);
    }
  }
  return frame;
}

// A NEF source's molecular system, kept whole (residue variants, cis peptides and every column
// of its own) when it holds every residue of the mapping; else one made from the mapping.
StarFrame molecular_system(const Mapping& mapping, const std::vector<SourceList>& sources) {
  for (const SourceList& s : sources) {
    if (!s.molecular_system) continue;
    const auto rows = sequence_rows(*s.molecular_system);
    bool all = !rows.empty();
    for (const MappedResidue& r : mapping.residues)
      all = all && rows.contains({chain_of(r), r.sequence_code});
    if (all) return with_nef_columns(*s.molecular_system);
  }
  StarFrame frame = start_frame("nef_molecular_system", "nef_molecular_system", true);
  StarLoop loop =
      start_loop("nef_sequence", {"index", "chain_code", "sequence_code", "residue_name", "linking",
                                  "residue_variant", "cis_peptide"});
  for (std::size_t i = 0; i < mapping.residues.size(); ++i) {
    const MappedResidue& r = mapping.residues[i];
    const bool first = i == 0 || mapping.residues[i - 1].chain != r.chain;
    const bool last = i + 1 == mapping.residues.size() || mapping.residues[i + 1].chain != r.chain;
    const char* linking = first && last ? "single" : first ? "start" : last ? "end" : "middle";
    for (StarValue v : {value(std::to_string(i + 1)), value(chain_of(r)), value(r.sequence_code),
                        value(r.residue_name), value(linking), null_value(), null_value()}) {
      loop.values.push_back(std::move(v));
    }
  }
  frame.loops.push_back(std::move(loop));
  return frame;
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

bool any_shared(const ExportPlan& plan) {
  return std::any_of(plan.shifts.begin(), plan.shifts.end(),
                     [](const AtomShift& s) { return !s.shared_with.empty(); });
}

// With --all a record may be the consensus of two residues: each of its shifts then names the
// other residues in a column of this program's own (NEF's rule for extra columns).
StarFrame shift_list(const Mapping& mapping, const ExportPlan& plan) {
  StarFrame frame = start_frame("nef_chemical_shift_list", kShiftList, true);
  std::vector<std::string> columns = {"chain_code", "sequence_code", "residue_name",
                                      "atom_name",  "value",         "value_uncertainty",
                                      "element",    "isotope_number"};
  const bool shared = any_shared(plan);
  if (shared) columns.push_back("xpassign_shared_with");
  StarLoop loop = start_loop("nef_chemical_shift", columns);
  for (const AtomShift& s : plan.shifts) {
    const MappedResidue& r = mapping.residues[static_cast<std::size_t>(s.residue)];
    for (StarValue v : {value(chain_of(r)), value(r.sequence_code), value(r.residue_name),
                        value(s.atom), value(mean_text(s.values)), maybe(spread_text(s.values)),
                        value(element_of(s.atom)), value(isotope_of(s.atom))}) {
      loop.values.push_back(std::move(v));
    }
    if (shared) loop.values.push_back(maybe(shared_text(mapping, s)));
  }
  frame.loops.push_back(std::move(loop));
  return frame;
}

// The assignment of one dimension as the four NEF columns chain, sequence code, residue, atom.
std::array<StarValue, 4> nef_assignment(const Mapping& mapping, const DimensionAtom& dim) {
  if (dim.residue < 0) return {null_value(), null_value(), null_value(), null_value()};
  const MappedResidue& r = mapping.residues[static_cast<std::size_t>(dim.residue)];
  return {value(chain_of(r)), value(r.sequence_code), value(r.residue_name), value(dim.atom)};
}

const DimensionAtom* assignment_of(const ExportPlan& plan, const SourceList& source, int row,
                                   peaks::Nucleus nucleus) {
  const auto found = plan.peak_atoms.find(PeakKey{source.source, source.name, row});
  if (found == plan.peak_atoms.end()) return nullptr;
  const std::size_t n = nucleus == peaks::Nucleus::H ? 0 : nucleus == peaks::Nucleus::N ? 1 : 2;
  if (nucleus == peaks::Nucleus::Other || found->second[n].residue < 0) return nullptr;
  return &found->second[n];
}

// A NEF source's own frame with its assignment columns filled where the consensus assigns.
StarFrame filled_nef_frame(const Mapping& mapping, const ExportPlan& plan, const SourceList& s,
                           const std::string& name) {
  StarFrame frame = *s.nef_frame;
  frame.name = name;
  bool has_list = false;
  for (StarItem& item : frame.items) {
    if (peaks::equal_nocase(item.tag, "_nef_nmr_spectrum.sf_framecode")) item.value = value(name);
    if (peaks::equal_nocase(item.tag, "_nef_nmr_spectrum.chemical_shift_list")) {
      item.value = value(kShiftList);
      has_list = true;
    }
  }
  if (!has_list) add_item(frame, "_nef_nmr_spectrum.chemical_shift_list", value(kShiftList));
  for (StarLoop& loop : frame.loops) {
    if (peaks::find_column(loop, "_nef_peak.peak_id") < 0) continue;
    const std::size_t ndim = s.list.nucleus.size();
    for (std::size_t d = 1; d <= ndim; ++d) {
      for (const char* part : {"chain_code_", "sequence_code_", "residue_name_", "atom_name_"}) {
        const std::string tag = "_nef_peak." + std::string(part) + std::to_string(d);
        if (peaks::find_column(loop, tag) >= 0) continue;
        // A column the source lacks: every row gets a null in it.
        const std::size_t width = loop.tags.size(), rows = loop.rows();
        std::vector<StarValue> values;
        for (std::size_t r = 0; r < rows; ++r) {
          values.insert(values.end(), loop.values.begin() + static_cast<long>(r * width),
                        loop.values.begin() + static_cast<long>((r + 1) * width));
          values.push_back(null_value());
        }
        loop.tags.push_back(tag);
        loop.values = std::move(values);
      }
    }
    for (const peaks::Peak& peak : s.list.peaks) {
      for (std::size_t d = 0; d < ndim; ++d) {
        const DimensionAtom* dim = assignment_of(plan, s, peak.row, s.list.nucleus[d]);
        if (dim == nullptr) continue;
        const std::array<StarValue, 4> cells = nef_assignment(mapping, *dim);
        const char* parts[] = {"chain_code_", "sequence_code_", "residue_name_", "atom_name_"};
        for (int c = 0; c < 4; ++c) {
          const int column = peaks::find_column(
              loop, "_nef_peak." + std::string(parts[c]) + std::to_string(d + 1));
          loop.values[static_cast<std::size_t>(peak.row - 1) * loop.tags.size() +
                      static_cast<std::size_t>(column)] = cells[c];
        }
      }
    }
  }
  return frame;
}

const char* axis_code(peaks::Nucleus n) {
  return n == peaks::Nucleus::H   ? "1H"
         : n == peaks::Nucleus::N ? "15N"
         : n == peaks::Nucleus::C ? "13C"
                                  : ".";
}

// Nominal frequencies of a 600 MHz spectrometer: a Sparky list or a table does not say them.
const char* frequency_of(peaks::Nucleus n) {
  return n == peaks::Nucleus::H   ? "600.13"
         : n == peaks::Nucleus::N ? "60.81"
         : n == peaks::Nucleus::C ? "150.90"
                                  : ".";
}

// The shortest decimal without exponent that reads back as v.
std::string number_text(double v) {
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return std::string(buffer, end.ptr);
}

// The columns of a Sparky list: a Sparky source's own order; for a list from a NEF or NMR-STAR
// file the 1H dimension moves last, where Sparky spectra have the directly observed dimension.
std::vector<std::size_t> sparky_order(const SourceList& s) {
  std::vector<std::size_t> order;
  for (std::size_t d = 0; d < s.list.nucleus.size(); ++d) order.push_back(d);
  if (s.name != ".") {
    std::stable_partition(order.begin(), order.end(),
                          [&](std::size_t d) { return s.list.nucleus[d] != peaks::Nucleus::H; });
  }
  return order;
}

// A spectrum frame made from a list that came without one: nominal frequencies, the width and
// first point from the positions, folding circular.
StarFrame built_nef_frame(const Mapping& mapping, const ExportPlan& plan, const SourceList& s,
                          const std::string& name) {
  StarFrame frame = start_frame("nef_nmr_spectrum", name, true);
  const std::size_t ndim = s.list.nucleus.size();
  add_item(frame, "_nef_nmr_spectrum.num_dimensions", value(std::to_string(ndim)));
  add_item(frame, "_nef_nmr_spectrum.chemical_shift_list", value(kShiftList));
  add_item(frame, "_nef_nmr_spectrum.experiment_classification",
           maybe(classification_of(s.experiment)));
  add_item(frame, "_nef_nmr_spectrum.experiment_type",
           maybe(s.list.experiment_text.empty()
                     ? peaks::display_name(peaks::experiment_from_option(s.experiment))
                     : s.list.experiment_text));
  StarLoop dims = start_loop(
      "nef_spectrum_dimension",
      {"dimension_id", "axis_unit", "axis_code", "spectrometer_frequency", "spectral_width",
       "value_first_point", "folding", "absolute_peak_positions", "is_acquisition"});
  for (std::size_t d = 0; d < ndim; ++d) {
    double low = INFINITY, high = -INFINITY;
    for (const peaks::Peak& p : s.list.peaks) {
      low = std::min(low, p.position[d]);
      high = std::max(high, p.position[d]);
    }
    if (!(low <= high)) low = high = 0;
    const double margin = std::max(0.5, (high - low) * 0.1);
    for (StarValue v :
         {value(std::to_string(d + 1)), value("ppm"), value(axis_code(s.list.nucleus[d])),
          maybe(frequency_of(s.list.nucleus[d])), value(number_text(high - low + 2 * margin)),
          value(number_text(high + margin)), value("circular"), value("true"),
          value(s.list.nucleus[d] == peaks::Nucleus::H ? "true" : "false")}) {
      dims.values.push_back(std::move(v));
    }
  }
  frame.loops.push_back(std::move(dims));
  const int h = dimension_of(s.list, peaks::Nucleus::H),
            n = dimension_of(s.list, peaks::Nucleus::N);
  if (h >= 0 && n >= 0) {
    StarLoop transfer = start_loop("nef_spectrum_dimension_transfer",
                                   {"dimension_1", "dimension_2", "transfer_type", "is_indirect"});
    for (StarValue v : {value(std::to_string(h + 1)), value(std::to_string(n + 1)),
                        value("onebond"), value("false")}) {
      transfer.values.push_back(std::move(v));
    }
    frame.loops.push_back(std::move(transfer));
  }
  std::vector<std::string> columns = {"index",  "peak_id",           "volume", "volume_uncertainty",
                                      "height", "height_uncertainty"};
  for (std::size_t d = 1; d <= ndim; ++d) {
    columns.push_back("position_" + std::to_string(d));
    columns.push_back("position_uncertainty_" + std::to_string(d));
  }
  for (std::size_t d = 1; d <= ndim; ++d) {
    for (const char* part : {"chain_code_", "sequence_code_", "residue_name_", "atom_name_"}) {
      columns.push_back(part + std::to_string(d));
    }
  }
  StarLoop loop = start_loop("nef_peak", columns);
  int index = 0;
  for (const peaks::Peak& p : s.list.peaks) {
    loop.values.push_back(value(std::to_string(++index)));
    loop.values.push_back(value(p.id));
    loop.values.push_back(std::isnan(p.volume) ? null_value() : value(number_text(p.volume)));
    loop.values.push_back(null_value());
    loop.values.push_back(std::isnan(p.height) ? null_value() : value(number_text(p.height)));
    loop.values.push_back(null_value());
    for (std::size_t d = 0; d < ndim; ++d) {
      loop.values.push_back(value(p.position_text[d]));
      loop.values.push_back(null_value());
    }
    for (std::size_t d = 0; d < ndim; ++d) {
      const DimensionAtom* dim = assignment_of(plan, s, p.row, s.list.nucleus[d]);
      for (StarValue v : nef_assignment(mapping, dim ? *dim : DimensionAtom{}))
        loop.values.push_back(std::move(v));
    }
  }
  frame.loops.push_back(std::move(loop));
  return frame;
}

std::string write(const peaks::StarFile& star, const std::string& what) {
  try {
    return peaks::write_star(star);
  } catch (const std::invalid_argument& error) {
    fail("cannot write " + what + ": " + error.what());
  }
}

// When the prepared folder's mapping was written, in UTC: the same export gets the same file.
std::string made_at(const std::string& file) {
  struct stat st {};
  std::time_t when = stat(file.c_str(), &st) == 0 ? st.st_mtime : 0;
  std::tm utc{};
  gmtime_r(&when, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
  return buffer;
}

std::string unique_name(std::set<std::string>& used, const std::string& name) {
  std::string out = name;
  for (int n = 2; !used.insert(out).second; ++n) out = name + "_" + std::to_string(n);
  return out;
}

}  // namespace

std::vector<SourceList> load_sources(const std::string& prepared, const Mapping& mapping) {
  std::vector<SourceList> out;
  std::set<std::string> read;
  for (const MappedPeak& peak : mapping.peaks) {
    check_inside(peak, mapping);
    if (read.insert(peak.source).second) {
      for (SourceList& s : read_source(prepared, peak.source, peak.experiment))
        out.push_back(std::move(s));
    }
  }
  std::map<std::pair<std::string, std::string>, std::pair<const SourceList*, RowIndex>> lists;
  for (const SourceList& s : out) {
    RowIndex& rows = lists[{s.source, s.name}].second;
    lists[{s.source, s.name}].first = &s;
    for (const peaks::Peak& p : s.list.peaks) rows.emplace(p.row, &p);
  }
  for (const MappedPeak& peak : mapping.peaks) {
    const auto list = lists.find({peak.source, peak.list});
    if (list == lists.end()) {
      fail(mapping.file + " line " + std::to_string(peak.line) + ": " + peak.source +
           " has no list " + peaks::shown(peak.list));
    }
    check_peak(peak, *list->second.first, list->second.second, mapping);
  }
  return out;
}

std::string nef_text(const Mapping& mapping, const ExportPlan& plan,
                     const std::vector<SourceList>& sources) {
  peaks::StarFile star;
  star.blocks.emplace_back();
  peaks::StarBlock& block = star.blocks.back();
  block.name = "nef_xpassign_assigned";  // a NEF data block's name begins with nef_
  const StarFrame shifts = shift_list(mapping, plan);
  StarFrame meta = start_frame("nef_nmr_meta_data", "nef_nmr_meta_data", true);
  add_item(meta, "_nef_nmr_meta_data.format_name", value("nmr_exchange_format"));
  add_item(meta, "_nef_nmr_meta_data.format_version", value("1.1"));
  add_item(meta, "_nef_nmr_meta_data.program_name", value("xpassign-consensus"));
  add_item(meta, "_nef_nmr_meta_data.program_version", value(XPASSIGN_VERSION));
  add_item(meta, "_nef_nmr_meta_data.creation_date", value(made_at(mapping.file)));
  peaks::StarFile only_shifts;
  only_shifts.blocks.push_back({"shifts", 0, {}, {shifts}});
  add_item(meta, "_nef_nmr_meta_data.uuid", value(stable_uuid(write(only_shifts, "the shifts"))));
  block.frames.push_back(std::move(meta));
  block.frames.push_back(molecular_system(mapping, sources));
  block.frames.push_back(shifts);
  std::set<std::string> used = {"nef_nmr_meta_data", "nef_molecular_system", kShiftList};
  for (const SourceList& s : sources) {
    std::string name = s.nef_frame ? s.nef_frame->name : "nef_nmr_spectrum_" + s.experiment;
    name = unique_name(used, name);
    block.frames.push_back(s.nef_frame ? filled_nef_frame(mapping, plan, s, name)
                                       : built_nef_frame(mapping, plan, s, name));
  }
  return write(star, "assigned.nef");
}

std::string nmrstar_text(const Mapping& mapping, const ExportPlan& plan) {
  peaks::StarFile star;
  star.blocks.emplace_back();
  peaks::StarBlock& block = star.blocks.back();
  block.name = "xpassign_assigned_shifts";
  StarFrame frame = start_frame("Assigned_chem_shift_list", "assigned_chemical_shifts_1", false);
  for (const char* tag :
       {"Entry_ID", "ID", "Sample_condition_list_ID", "Sample_condition_list_label",
        "Chem_shift_reference_ID", "Chem_shift_reference_label", "Chem_shift_1H_err",
        "Chem_shift_13C_err", "Chem_shift_15N_err", "Details"}) {
    StarValue v = null_value();
    if (std::string_view(tag) == "ID") v = value("1");
    if (std::string_view(tag) == "Details") {
      v = value(
          "Consensus assignment of independent xpassign runs; Assign_fig_of_merit is the "
          "fraction of the runs that gave the atom's records to its residue.");
    }
    add_item(frame, std::string("_Assigned_chem_shift_list.") + tag, std::move(v));
  }
  StarLoop loop = start_loop("Atom_chem_shift", {"ID",
                                                 "Assembly_atom_ID",
                                                 "Entity_assembly_ID",
                                                 "Entity_ID",
                                                 "Comp_index_ID",
                                                 "Seq_ID",
                                                 "Comp_ID",
                                                 "Atom_ID",
                                                 "Atom_type",
                                                 "Atom_isotope_number",
                                                 "Val",
                                                 "Val_err",
                                                 "Assign_fig_of_merit",
                                                 "Ambiguity_code",
                                                 "Occupancy",
                                                 "Resonance_ID",
                                                 "Auth_entity_assembly_ID",
                                                 "Auth_asym_ID",
                                                 "Auth_seq_ID",
                                                 "Auth_comp_ID",
                                                 "Auth_atom_ID",
                                                 "Details",
                                                 "Entry_ID",
                                                 "Assigned_chem_shift_list_ID"});
  // Chains number the entity assemblies in order; residues count from 1 within their chain.
  std::vector<int> assembly(mapping.residues.size()), index(mapping.residues.size());
  for (std::size_t i = 0; i < mapping.residues.size(); ++i) {
    const bool new_chain = i == 0 || mapping.residues[i - 1].chain != mapping.residues[i].chain;
    assembly[i] = i == 0 ? 1 : assembly[i - 1] + (new_chain ? 1 : 0);
    index[i] = new_chain ? 1 : index[i - 1] + 1;
  }
  int id = 0;
  for (const AtomShift& s : plan.shifts) {
    const auto i = static_cast<std::size_t>(s.residue);
    const MappedResidue& r = mapping.residues[i];
    for (StarValue v : {value(std::to_string(++id)),
                        null_value(),
                        value(std::to_string(assembly[i])),
                        value("1"),
                        value(std::to_string(index[i])),
                        value(std::to_string(index[i])),
                        value(r.residue_name),
                        value(s.atom),
                        value(element_of(s.atom)),
                        value(isotope_of(s.atom)),
                        value(mean_text(s.values)),
                        maybe(spread_text(s.values)),
                        value(two_decimals(s.confidence)),
                        value("1"),
                        null_value(),
                        null_value(),
                        value(std::to_string(assembly[i])),
                        value(chain_of(r)),
                        value(r.sequence_code),
                        value(r.residue_name),
                        value(s.atom),
                        s.shared_with.empty()
                            ? null_value()
                            : value("its record is shared by " + shared_text(mapping, s)),
                        null_value(),
                        value("1")}) {
      loop.values.push_back(std::move(v));
    }
  }
  frame.loops.push_back(std::move(loop));
  block.frames.push_back(std::move(frame));
  return write(star, "assigned.str");
}

std::string assignments_text(const Mapping& mapping, const ExportPlan& plan) {
  std::string out =
      "residue\tchain\tsequence_code\tresidue_name\tcode\tatom\tshift\tuncertainty\tconfidence\t"
      "conflicts\tpeaks\n";
  for (const AtomShift& s : plan.shifts) {
    const MappedResidue& r = mapping.residues[static_cast<std::size_t>(s.residue)];
    std::string peak_list;
    for (const std::string& p : s.peaks) peak_list += (peak_list.empty() ? "" : ",") + p;
    out += std::to_string(s.residue + 1) + "\t" + (r.chain.empty() ? "." : r.chain) + "\t" +
           r.sequence_code + "\t" + r.residue_name + "\t" + std::string(1, r.code) + "\t" + s.atom +
           "\t" + mean_text(s.values) + "\t" + spread_text(s.values) + "\t" +
           two_decimals(s.confidence) + "\t" + std::to_string(s.conflicts) + "\t" + peak_list +
           "\n";
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> sparky_texts(
    const Mapping& mapping, const ExportPlan& plan, const std::vector<SourceList>& sources) {
  std::vector<std::pair<std::string, std::string>> out;
  std::set<std::string> used;
  for (const SourceList& s : sources) {
    const std::size_t ndim = s.list.nucleus.size();
    const std::vector<std::size_t> order = sparky_order(s);
    bool heights = false;
    for (const peaks::Peak& p : s.list.peaks) heights = heights || !std::isnan(p.height);
    std::vector<std::string> labels;
    std::size_t widest = 10;
    for (const peaks::Peak& p : s.list.peaks) {
      std::string label;
      for (std::size_t d = 0; d < ndim; ++d) {
        const DimensionAtom* dim = assignment_of(plan, s, p.row, s.list.nucleus[order[d]]);
        std::string part = "?";
        if (dim != nullptr) {
          const MappedResidue& r = mapping.residues[static_cast<std::size_t>(dim->residue)];
          part = std::string(1, r.code) + r.sequence_code + dim->atom;
        }
        if (d > 0) label += '-';
        label += part;
      }
      widest = std::max(widest, label.size());
      labels.push_back(label);
    }
    auto pad = [](const std::string& text, std::size_t width) {
      return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
    };
    std::string text = pad("Assignment", widest + 2);
    for (std::size_t d = 1; d <= ndim; ++d)
      text.append(" ").append(pad("w" + std::to_string(d), 10));
    if (heights) text += "   Data Height";
    text += "\n\n";
    for (std::size_t j = 0; j < s.list.peaks.size(); ++j) {
      const peaks::Peak& p = s.list.peaks[j];
      text += pad(labels[j], widest + 2);
      for (std::size_t d = 0; d < ndim; ++d) {
        text.append(" ").append(pad(p.position_text[order[d]], 10));
      }
      if (heights) {
        text.append(" ").append(pad(std::isnan(p.height) ? "0" : number_text(p.height), 13));
      }
      text += "\n";
    }
    out.emplace_back(unique_name(used, s.experiment.empty() ? "peaks" : s.experiment) + ".list",
                     std::move(text));
  }
  return out;
}

namespace {

void put(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fail("cannot create " + path.string() + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int error = errno;
  if (std::fclose(f) != 0 || !written) {
    fail("cannot write " + path.string() + ": " + std::strerror(written ? errno : error));
  }
}

// An earlier export, or an empty folder: what OUT may replace.
bool replaceable(const fs::path& out) {
  std::error_code ec;
  if (!fs::is_directory(out, ec)) return false;
  if (fs::is_empty(out, ec)) return true;
  return fs::is_regular_file(out / "assignments.tsv", ec);
}

}  // namespace

void write_folder(const std::string& out, const ExportTexts& texts) {
  const fs::path target(out);
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(target, ec));
  if (exists && !replaceable(target)) {
    fail("--export " + out + ": it exists and is not an earlier export; give a new folder");
  }
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temp = (parent / (target.filename().string() + ".XXXXXX")).string();
  if (mkdtemp(temp.data()) == nullptr) {
    fail("cannot create a folder beside " + out + ": " + std::strerror(errno));
  }
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temp.c_str(), 0777 & ~mask);
  try {
    put(fs::path(temp) / "assigned.nef", texts.nef);
    put(fs::path(temp) / "assigned.str", texts.star);
    put(fs::path(temp) / "assignments.tsv", texts.tsv);
    fs::create_directory(fs::path(temp) / "sparky");
    for (const auto& [name, text] : texts.sparky) put(fs::path(temp) / "sparky" / name, text);
    std::string old;
    if (exists) {
      old = (parent / (target.filename().string() + ".old.XXXXXX")).string();
      if (mkdtemp(old.data()) == nullptr || std::rename(out.c_str(), old.c_str()) != 0) {
        fail("cannot move the earlier export " + out + " aside: " + std::strerror(errno));
      }
    }
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
      const int error = errno;
      if (!old.empty()) std::rename(old.c_str(), out.c_str());
      fail("cannot rename the export to " + out + ": " + std::strerror(error));
    }
    if (!old.empty()) fs::remove_all(old, ec);
  } catch (...) {
    fs::remove_all(temp, ec);
    throw;
  }
}

}  // namespace xpassign
