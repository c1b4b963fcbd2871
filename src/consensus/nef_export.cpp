/*
 * Writes the assigned shifts and peak lists as the text of one NEF data block. nef_text drives the
 * rest: it builds the metadata, the molecular system and the shift list, then adds one spectrum
 * frame for each source list. A list that came with a NEF frame keeps that frame and has its
 * assignment columns filled; another list gets a frame built from its peaks. Both kinds look up
 * assignments in the plan by peak row and nucleus. A loop stores its cells as one flat vector, row
 * after row, so code that adds a row must push exactly one value per column, in column order.
 */
#include "consensus/nef_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "consensus/export_common.h"
#include "peaklists/experiment.h"
#include "peaklists/reader_text.h"
#include "xpassign_version.h"

namespace xpassign {

using namespace exporting;

using peaks::StarFrame;
using peaks::StarItem;
using peaks::StarLoop;
using peaks::StarValue;

namespace {

// Serves both as the name of the shift-list frame and as the reference to it in each spectrum
// frame, so the two cannot drift apart.
constexpr const char* kShiftList = "nef_chemical_shift_list_xpassign";

// A name of 128 bits from the text, so that the same export always gets the same name.
std::string stable_uuid(const std::string& text) {
  // Two 64-bit values run over the same bytes and wrap around, which unsigned arithmetic allows.
  // Both depend on the order of the bytes. Changing a constant or the layout below would give
  // existing data new names.
  std::uint64_t a = 1469598103934665603ULL, b = 1099511628211ULL * 31;
  for (const unsigned char c : text) {
    a = (a ^ c) * 1099511628211ULL;
    b = (b ^ c) * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  char buffer[40];
  // The first value fills the groups of 8, 4 and 4 hex digits, the second those of 4 and 12. With
  // four hyphens that is 36 characters and a terminating zero, which fits the buffer.
  std::snprintf(
      buffer, sizeof buffer, "%08llx-%04llx-%04llx-%04llx-%012llx",
      static_cast<unsigned long long>(a >> 32), static_cast<unsigned long long>((a >> 16) & 0xffff),
      static_cast<unsigned long long>(a & 0xffff), static_cast<unsigned long long>(b >> 48),
      static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return buffer;
}

// The date of the data, in UTC, so that the same inputs give the same file whenever and however
// often they are prepared and exported: SOURCE_DATE_EPOCH when set, else the newest of the peak
// lists the prepared folder keeps (their copies keep the lists' own times), else the mapping's.
std::string made_at(const std::string& file) {
  std::time_t when = 0;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  // An unset variable gives -1, which the range test refuses.
  const long long given = epoch != nullptr ? std::strtoll(epoch, &end, 10) : -1;
  // The null test must come first, because end is set only when strtoll ran. The whole text has to
  // be a number: "1700000000" gives 2023-11-14T22:13:20, while "1700000000x" or an empty text
  // falls back to the file times. The upper limit keeps the year to five digits, which fits the
  // buffer below.
  if (epoch != nullptr && *epoch != '\0' && *end == '\0' && given >= 0 && given < (1LL << 40)) {
    when = static_cast<std::time_t>(given);
  } else {
    struct stat st {};
    std::error_code ec;
    // A missing directory sets the error code instead of throwing, so the loop does not run and
    // the time stays 0.
    const std::filesystem::path sources = std::filesystem::path(file).parent_path() / "sources";
    for (std::filesystem::directory_iterator it(sources, ec), last; !ec && it != last;
         it.increment(ec))
      if (stat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
        when = std::max(when, st.st_mtime);
    // Reached with 0 when no regular file gave a time. If the mapping cannot be examined either,
    // the date is the start of 1970.
    if (when == 0 && stat(file.c_str(), &st) == 0) when = st.st_mtime;
  }
  std::tm utc{};
  // UTC rather than local time, so the time zone of the machine does not change the output.
  gmtime_r(&when, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
  return buffer;
}

// The keys are the lower-case option names that mapping.cpp lists in its error for an unknown
// experiment. An unknown name gives ".". The pointers are to string literals and stay valid.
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
  // An empty result covers a missing loop, a missing column and a loop without rows alike;
  // molecular_system treats them all as a source it cannot use.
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
  // The frame was taken by value, so the source's own copy stays as it was.
  for (StarLoop& loop : frame.loops) {
    if (loop.tags.empty() || !loop.tags[0].starts_with("_nef_sequence.")) continue;
    for (const char* tag : {"_nef_sequence.residue_variant", "_nef_sequence.cis_peptide"}) {
      if (peaks::find_column(loop, tag) >= 0) continue;
      // A column cannot simply be appended to a flat vector: each row is copied and gets its null
      // at the end. Two rows of width 2, "a b c d", become "a b . c d .". Width and row count are
      // taken before tags and values change, and the second tag then works on the widened loop.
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
  // The first source that covers the mapping wins. Chain and sequence code are compared, not the
  // residue name, and residues the source has beyond the mapping are kept.
  for (const SourceList& s : sources) {
    if (!s.molecular_system) continue;
    const auto rows = sequence_rows(*s.molecular_system);
    // Starting from false for an empty set keeps a source without a usable sequence from being
    // chosen, even when the mapping has no residues.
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
    // Chain ends are found by comparing neighbours, so the residues of a chain must stand
    // together. Chains A, A, A, B give start, middle, end and single. The index tests come first
    // and keep the lookups inside the vector.
    const bool first = i == 0 || mapping.residues[i - 1].chain != r.chain;
    const bool last = i + 1 == mapping.residues.size() || mapping.residues[i + 1].chain != r.chain;
    const char* linking = first && last ? "single" : first ? "start" : last ? "end" : "middle";
    // Seven values in the order of the seven columns above; the last two are the variant and the
    // cis peptide, which the mapping does not hold.
    for (StarValue v : {value(std::to_string(i + 1)), value(chain_of(r)), value(r.sequence_code),
                        value(r.residue_name), value(linking), null_value(), null_value()}) {
      loop.values.push_back(std::move(v));
    }
  }
  frame.loops.push_back(std::move(loop));
  return frame;
}

// Decides whether the shift list needs its extra column at all.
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
  // The column exists for the whole loop or not at all. Once a single shift is shared, rows that
  // share nothing must also push a cell, or all later cells would shift by one column.
  if (shared) columns.push_back("xpassign_shared_with");
  StarLoop loop = start_loop("nef_chemical_shift", columns);
  for (const AtomShift& s : plan.shifts) {
    // The residue is an index from 0 into the mapping's residues, not the residue number.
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
  // A negative residue marks a dimension without an assignment; it gives four nulls so that the
  // row keeps its width.
  if (dim.residue < 0) return {null_value(), null_value(), null_value(), null_value()};
  const MappedResidue& r = mapping.residues[static_cast<std::size_t>(dim.residue)];
  return {value(chain_of(r)), value(r.sequence_code), value(r.residue_name), value(dim.atom)};
}

// A NEF source's own frame with its assignment columns filled where the consensus assigns.
StarFrame filled_nef_frame(const Mapping& mapping, const ExportPlan& plan, const SourceList& s,
                           const std::string& name) {
  // Works on a copy. The name may differ from the source's when two lists carry the same one, so
  // the sf_framecode item inside has to be changed along with it.
  StarFrame frame = *s.nef_frame;
  frame.name = name;
  bool has_list = false;
  for (StarItem& item : frame.items) {
    if (peaks::equal_nocase(item.tag, "_nef_nmr_spectrum.sf_framecode")) item.value = value(name);
    if (peaks::equal_nocase(item.tag, "_nef_nmr_spectrum.chemical_shift_list")) {
      // The source's reference would point to a shift list that this export does not write.
      item.value = value(kShiftList);
      has_list = true;
    }
  }
  if (!has_list) add_item(frame, "_nef_nmr_spectrum.chemical_shift_list", value(kShiftList));
  for (StarLoop& loop : frame.loops) {
    // The peak loop is recognised by its peak_id column; other loops of the frame pass through
    // unchanged.
    if (peaks::find_column(loop, "_nef_peak.peak_id") < 0) continue;
    const std::size_t ndim = s.list.nucleus.size();
    // All four columns of each dimension have to exist before any cell is written, since the
    // column index used further down is not tested for -1. Tags count dimensions from 1, the
    // nucleus vector from 0.
    for (std::size_t d = 1; d <= ndim; ++d) {
      for (const char* part : {"chain_code_", "sequence_code_", "residue_name_", "atom_name_"}) {
        const std::string tag = "_nef_peak." + std::string(part) + std::to_string(d);
        if (peaks::find_column(loop, tag) >= 0) continue;
        // A column the source lacks: every row gets a null in it.
        const std::size_t width = loop.tags.size(), rows = loop.rows();
        // The same row-by-row rebuilding as in with_nef_columns, with the new column at the end.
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
      // A row of another frame (a list read from a different frame) is never written past.
      if (peak.row < 1 || static_cast<std::size_t>(peak.row) > loop.rows()) continue;
      for (std::size_t d = 0; d < ndim; ++d) {
        const DimensionAtom* dim = assignment_of(plan, s, peak.row, s.list.nucleus[d]);
        // Without an entry in the plan the source's own cells stay as they are. An entry with a
        // negative residue, in contrast, overwrites them with nulls.
        if (dim == nullptr) continue;
        const std::array<StarValue, 4> cells = nef_assignment(mapping, *dim);
        const char* parts[] = {"chain_code_", "sequence_code_", "residue_name_", "atom_name_"};
        for (int c = 0; c < 4; ++c) {
          const int column = peaks::find_column(
              loop, "_nef_peak." + std::string(parts[c]) + std::to_string(d + 1));
          // Rows count from 1 and columns from 0: row 3, column 4 of a loop with 10 columns is
          // cell 2 * 10 + 4 = 24.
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

// The dimensions of a list that came without a frame: nominal frequencies, the width and first
// point from the positions, folding circular.
StarLoop dimension_loop(const SourceList& s) {
  // Pushes nine values for each dimension, in the order of these columns.
  StarLoop dims = start_loop(
      "nef_spectrum_dimension",
      {"dimension_id", "axis_unit", "axis_code", "spectrometer_frequency", "spectral_width",
       "value_first_point", "folding", "absolute_peak_positions", "is_acquisition"});
  for (std::size_t d = 0; d < s.list.nucleus.size(); ++d) {
    // Starting from the infinities lets the first peak set both ends. A list without peaks leaves
    // low above high, and the test below turns both into 0.
    double low = INFINITY, high = -INFINITY;
    for (const peaks::Peak& p : s.list.peaks) {
      low = std::min(low, p.position[d]);
      high = std::max(high, p.position[d]);
    }
    if (!(low <= high)) low = high = 0;
    // A tenth of the range on each side, but at least 0.5 ppm. Positions from 105 to 130 give a
    // margin of 2.5, a width of 30 and a first point of 132.5; an empty list gives a width of 1
    // and a first point of 0.5. The first point is the high end, since a ppm axis runs downwards.
    const double margin = std::max(0.5, (high - low) * 0.1);
    for (StarValue v :
         {value(std::to_string(d + 1)), value("ppm"), value(axis_code(s.list.nucleus[d])),
          maybe(frequency_of(s.list.nucleus[d])), value(number_text(high - low + 2 * margin)),
          value(number_text(high + margin)), value("circular"), value("true"),
          value(s.list.nucleus[d] == peaks::Nucleus::H ? "true" : "false")}) {
      dims.values.push_back(std::move(v));
    }
  }
  return dims;
}

// Every peak of the list with its assignment columns.
StarLoop peak_loop(const Mapping& mapping, const ExportPlan& plan, const SourceList& s) {
  // The columns are six fixed ones, then two per dimension for the positions, then four per
  // dimension for the assignment: 18 for two dimensions, 24 for three. The loop over the peaks
  // pushes its cells in these same three groups, so a change in one place needs the same change in
  // the other.
  const std::size_t ndim = s.list.nucleus.size();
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
    // The index is counted afresh, while peak_id keeps the name the peak has in its source.
    loop.values.push_back(value(std::to_string(++index)));
    loop.values.push_back(value(p.id));
    // NaN stands for a volume or height that is not known and becomes a null.
    loop.values.push_back(std::isnan(p.volume) ? null_value() : value(number_text(p.volume)));
    loop.values.push_back(null_value());
    loop.values.push_back(std::isnan(p.height) ? null_value() : value(number_text(p.height)));
    loop.values.push_back(null_value());
    for (std::size_t d = 0; d < ndim; ++d) {
      // The position is written as the text read from the source, so no digits are lost or added
      // by formatting.
      loop.values.push_back(value(p.position_text[d]));
      loop.values.push_back(null_value());
    }
    for (std::size_t d = 0; d < ndim; ++d) {
      // The plan is asked with the peak's row in its source list, not with the new index; the two
      // can differ.
      const DimensionAtom* dim = assignment_of(plan, s, p.row, s.list.nucleus[d]);
      // A default DimensionAtom stands in for a missing entry and has to mean unassigned, so that
      // nef_assignment returns its four nulls.
      for (StarValue v : nef_assignment(mapping, dim ? *dim : DimensionAtom{}))
        loop.values.push_back(std::move(v));
    }
  }
  return loop;
}

// A spectrum frame made from a list that came without one.
StarFrame built_nef_frame(const Mapping& mapping, const ExportPlan& plan, const SourceList& s,
                          const std::string& name) {
  StarFrame frame = start_frame("nef_nmr_spectrum", name, true);
  add_item(frame, "_nef_nmr_spectrum.num_dimensions", value(std::to_string(s.list.nucleus.size())));
  add_item(frame, "_nef_nmr_spectrum.chemical_shift_list", value(kShiftList));
  add_item(frame, "_nef_nmr_spectrum.experiment_classification",
           maybe(classification_of(s.experiment)));
  // The experiment text of the list itself takes precedence over the display name derived from the
  // option.
  add_item(frame, "_nef_nmr_spectrum.experiment_type",
           maybe(s.list.experiment_text.empty()
                     ? peaks::display_name(peaks::experiment_from_option(s.experiment))
                     : s.list.experiment_text));
  frame.loops.push_back(dimension_loop(s));
  const int h = dimension_of(s.list, peaks::Nucleus::H),
            n = dimension_of(s.list, peaks::Nucleus::N);
  // The one transfer written is the bond between H and N, and only when the list has both
  // dimensions. The ids count from 1, hence the additions.
  if (h >= 0 && n >= 0) {
    StarLoop transfer = start_loop("nef_spectrum_dimension_transfer",
                                   {"dimension_1", "dimension_2", "transfer_type", "is_indirect"});
    for (StarValue v : {value(std::to_string(h + 1)), value(std::to_string(n + 1)),
                        value("onebond"), value("false")}) {
      transfer.values.push_back(std::move(v));
    }
    frame.loops.push_back(std::move(transfer));
  }
  frame.loops.push_back(peak_loop(mapping, plan, s));
  return frame;
}

}  // namespace

std::string nef_text(const Mapping& mapping, const ExportPlan& plan,
                     const std::vector<SourceList>& sources) {
  peaks::StarFile star;
  star.blocks.emplace_back();
  peaks::StarBlock& block = star.blocks.back();
  block.name = "nef_xpassign_assigned";  // a NEF data block's name begins with nef_
  // Built before the metadata, because the uuid there is derived from it, although the frame
  // itself comes later in the block.
  const StarFrame shifts = shift_list(mapping, plan);
  StarFrame meta = start_frame("nef_nmr_meta_data", "nef_nmr_meta_data", true);
  add_item(meta, "_nef_nmr_meta_data.format_name", value("nmr_exchange_format"));
  add_item(meta, "_nef_nmr_meta_data.format_version", value("1.1"));
  add_item(meta, "_nef_nmr_meta_data.program_name", value("xpassign-consensus"));
  add_item(meta, "_nef_nmr_meta_data.program_version", value(XPASSIGN_VERSION));
  add_item(meta, "_nef_nmr_meta_data.creation_date", value(made_at(mapping.file)));
  peaks::StarFile only_shifts;
  // The shifts are written as a small file of their own just to be hashed. The uuid therefore
  // follows the shift-list frame alone: a different date or different peak lists leave it
  // unchanged.
  only_shifts.blocks.push_back({"shifts", 0, {}, {shifts}});
  add_item(meta, "_nef_nmr_meta_data.uuid",
           value(stable_uuid(star_file_text(only_shifts, "the shifts"))));
  block.frames.push_back(std::move(meta));
  block.frames.push_back(molecular_system(mapping, sources));
  block.frames.push_back(shifts);
  // The names of the three frames above are taken from the start, so that a spectrum frame cannot
  // receive one of them.
  std::set<std::string> used = {"nef_nmr_meta_data", "nef_molecular_system", kShiftList};
  for (const SourceList& s : sources) {
    std::string name = s.nef_frame ? s.nef_frame->name : "nef_nmr_spectrum_" + s.experiment;
    // Two lists of the same experiment, or two NEF sources with equal frame names, would otherwise
    // end up as frames of one name in the block. The final name is passed on because the frame
    // also states it in its items.
    name = unique_name(used, name);
    block.frames.push_back(s.nef_frame ? filled_nef_frame(mapping, plan, s, name)
                                       : built_nef_frame(mapping, plan, s, name));
  }
  return star_file_text(star, "assigned.nef");
}

}  // namespace xpassign
