/*
 * Builds a PeakFile from a parsed NEF file: the residues of the molecular system first, then one
 * peak list per spectrum frame. Within a frame the order counts, because the dimension loop fixes
 * the number of dimensions, which then sizes the aliased widths and decides which peak columns are
 * read. Missing loops or columns that the reading depends on throw an input error, while doubtful
 * rows and disagreeing labels become warnings on the list.
 */
#include "peaklists/nef_reader.h"

#include <cmath>
#include <unordered_map>

#include "peaklists/experiment.h"
#include "peaklists/reader_text.h"

namespace xpassign::peaks {
namespace {

void read_molecular_system(const StarFile& star, const std::string& file, PeakFile& out) {
  for (const StarFrame* frame : frames_of_category(star, "nef_molecular_system")) {
    const StarLoop* loop = find_loop(*frame, "_nef_sequence");
    if (loop == nullptr) continue;
    int chain = find_column(*loop, "_nef_sequence.chain_code");
    int code = find_column(*loop, "_nef_sequence.sequence_code");
    int name = find_column(*loop, "_nef_sequence.residue_name");
    // Only the residue name is required; the chain and sequence code columns may be absent.
    if (name < 0) {
      throw input_error(file, loop->line, "the _nef_sequence loop has no residue_name column");
    }
    for (std::size_t row = 0; row < loop->rows(); ++row) {
      Residue r;
      r.chain = cell_text(*loop, row, chain);
      r.sequence_code = cell_text(*loop, row, code);
      // Numbers by position among all residues read so far, across frames: the fifth residue
      // without a code gets "5".
      if (r.sequence_code.empty()) r.sequence_code = std::to_string(out.residues.size() + 1);
      r.name = cell_text(*loop, row, name);
      out.residues.push_back(r);
    }
  }
  finish_residues(out, file);
}

// Reads the type and the classification separately and prefers the classification. Type "HNCA"
// with code "H[N[co[CA]]]" gives a warning and the result Hncoca. The list receives the warning
// and the text as written, where the type comes first even if the classification decides.
Experiment spectrum_experiment(const StarFrame& frame, const std::string& file, PeakList& list) {
  const StarItem* type = find_item(frame, "_nef_nmr_spectrum.experiment_type");
  const StarItem* code = find_item(frame, "_nef_nmr_spectrum.experiment_classification");
  Experiment by_type =
      type && !type->value.null ? experiment_from_text(type->value.text) : Experiment::Unknown;
  Experiment by_code =
      code && !code->value.null ? experiment_from_text(code->value.text) : Experiment::Unknown;
  list.experiment_text = type && !type->value.null   ? type->value.text
                         : code && !code->value.null ? code->value.text
                                                     : "";
  if (by_type != Experiment::Unknown && by_code != Experiment::Unknown && by_type != by_code) {
    list.warnings.push_back({file, code->line,
                             std::string("experiment_type ") + shown(type->value.text) +
                                 " and experiment_classification " + shown(code->value.text) +
                                 " differ; read as " + display_name(by_code)});
  }
  if (by_code != Experiment::Unknown) return by_code;
  if (by_type != Experiment::Unknown) return by_type;
  // A spectrum whose type nobody set (neither is given): its name tells ("hnca", "HNcoCA`1`").
  if (!list.experiment_text.empty() || (code && !code->value.null)) return Experiment::Unknown;
  // Reached only when neither item offers anything to read; a type that was given but not
  // recognised stays Unknown rather than being overruled by the name. The frame name then stands
  // as the experiment text.
  list.experiment_text = frame.name;
  return experiment_from_name(frame.name);
}

// The nucleus of each dimension, by dimension_id 1..n.
std::vector<Nucleus> spectrum_nuclei(const StarFrame& frame, const std::string& file) {
  const StarLoop* dims = find_loop(frame, "_nef_spectrum_dimension");
  if (dims == nullptr) {
    throw input_error(
        file, frame.line,
        "spectrum frame " + shown(frame.name) + " has no _nef_spectrum_dimension loop");
  }
  int id = find_column(*dims, "_nef_spectrum_dimension.dimension_id");
  int axis = find_column(*dims, "_nef_spectrum_dimension.axis_code");
  if (id < 0 || axis < 0) {
    throw input_error(file, dims->line,
                      "the _nef_spectrum_dimension loop needs dimension_id and axis_code");
  }
  if (dims->rows() == 0)
    throw input_error(file, dims->line, "the _nef_spectrum_dimension loop has no rows");
  // An axis code that is not recognised becomes Nucleus::Other and still counts as a dimension.
  return dimension_nuclei(*dims, id, file, [&](std::size_t row) {
    return nucleus_from_text(cell_text(*dims, row, axis));
  });
}

// The width of each dimension that the frame declares aliased: folding 'circular' and
// absolute_peak_positions false, the spectral width in ppm (in Hz it is divided by the
// spectrometer frequency in MHz). 0 elsewhere.
std::vector<double> aliased_widths(const StarFrame& frame, std::size_t ndim,
                                   const std::string& file) {
  std::vector<double> width(ndim, 0.0);
  // Not tested for null here: read_nef calls spectrum_nuclei on the same frame first, and that
  // throws when the loop or its dimension_id column is missing.
  const StarLoop* dims = find_loop(frame, "_nef_spectrum_dimension");
  auto col = [&](const char* name) {
    return find_column(*dims, std::string("_nef_spectrum_dimension.") + name);
  };
  const int id = col("dimension_id"), sw = col("spectral_width"), folding = col("folding"),
            absolute = col("absolute_peak_positions"), unit = col("axis_unit"),
            mhz = col("spectrometer_frequency");
  // Without all three columns no dimension can be shown to be aliased, so every width stays 0.
  if (sw < 0 || folding < 0 || absolute < 0) return width;
  for (std::size_t row = 0; row < dims->rows(); ++row) {
    if (to_lower(cell_text(*dims, row, folding)) != "circular" ||
        to_lower(cell_text(*dims, row, absolute)) != "false")
      continue;
    double w = cell_number(*dims, row, sw, file);
    // A width of 1800 Hz at 60 MHz is 30 ppm. Any unit other than Hz is taken as ppm.
    if (to_lower(cell_text(*dims, row, unit)) == "hz") w /= cell_number(*dims, row, mhz, file);
    // Drops a NaN, a negative width and the infinity that a zero frequency gives, leaving 0 for
    // that dimension.
    if (std::isfinite(w) && w > 0.0) width[dimension_of(*dims, row, id, ndim, file)] = w;
  }
  return width;
}

// Column indexes of the peak loop, negative where a column is absent. Entry d of each vector
// belongs to dimension d + 1, and the position entries are always present because peak_columns
// throws otherwise.
struct PeakColumns {
  int id, height, volume;
  std::vector<int> position, chain, sequence, residue, atom;
};

PeakColumns peak_columns(const StarLoop& loop, std::size_t ndim, const std::string& file) {
  auto col = [&](const std::string& name) { return find_column(loop, "_nef_peak." + name); };
  PeakColumns c{col("peak_id"), col("height"), col("volume"), {}, {}, {}, {}, {}};
  for (std::size_t d = 1; d <= ndim; ++d) {
    std::string n = std::to_string(d);
    c.position.push_back(col("position_" + n));
    if (c.position.back() < 0)
      throw input_error(file, loop.line, "the _nef_peak loop has no position_" + n + " column");
    c.chain.push_back(col("chain_code_" + n));
    c.sequence.push_back(col("sequence_code_" + n));
    c.residue.push_back(col("residue_name_" + n));
    c.atom.push_back(col("atom_name_" + n));
  }
  return c;
}

// Takes the number of dimensions from list.nucleus, which therefore has to be filled before the
// call. by_id maps each peak id to its index in list.peaks, so that repeated rows of one peak are
// found.
void read_peaks(const StarLoop& loop, const std::string& file, PeakList& list) {
  const std::size_t ndim = list.nucleus.size();
  PeakColumns c = peak_columns(loop, ndim, file);
  std::unordered_map<std::string, std::size_t> by_id;
  for (std::size_t row = 0; row < loop.rows(); ++row) {
    Peak p;
    p.row = static_cast<int>(row) + 1;
    p.line = row_line(loop, row);
    p.id = cell_text(loop, row, c.id);
    // A peak without an id takes its row number, counted from 1.
    if (p.id.empty()) p.id = std::to_string(p.row);
    p.height = cell_number(loop, row, c.height, file);
    p.volume = cell_number(loop, row, c.volume, file);
    bool complete = true;
    for (std::size_t d = 0; d < ndim; ++d) {
      p.position.push_back(cell_number(loop, row, c.position[d], file));
      p.position_text.push_back(cell_text(loop, row, c.position[d]));
      // One missing position rules out the row, whereas a missing height or volume does not.
      complete = complete && !std::isnan(p.position.back());
      p.assignment.push_back({cell_text(loop, row, c.chain[d]), cell_text(loop, row, c.sequence[d]),
                              cell_text(loop, row, c.residue[d]), cell_text(loop, row, c.atom[d])});
    }
    // Comes before the id is registered, so a skipped row does not claim its id and a later
    // complete row with that id is still kept.
    if (!complete) {
      list.warnings.push_back(
          {file, p.line, "peak " + shown(p.id) + " skipped: a position is null"});
      continue;
    }
    // The size before the push_back is the index the new peak will get, so nothing may be added to
    // list.peaks in between.
    auto [at, added] = by_id.emplace(p.id, list.peaks.size());
    if (!added) {
      // Positions are compared as written, so "8.1" and "8.10" count as different. A repeated row
      // with equal positions is dropped silently, and its assignment with it: the first row's
      // assignment stands.
      if (list.peaks[at->second].position_text != p.position_text) {
        list.warnings.push_back(
            {file, p.line,
             "rows of peak " + shown(p.id) + " differ in position; the first row is kept"});
      }
      continue;
    }
    list.peaks.push_back(std::move(p));
  }
}

}  // namespace

PeakFile read_nef(const StarFile& star, const std::string& file) {
  PeakFile out;
  check_one_block(star, file);
  read_molecular_system(star, file, out);
  for (const StarFrame* frame : frames_of_category(star, "nef_nmr_spectrum")) {
    PeakList list;
    list.file = file;
    list.name = frame->name;
    list.line = frame->line;
    list.experiment = spectrum_experiment(*frame, file, list);
    list.nucleus = spectrum_nuclei(*frame, file);
    list.aliased_width = aliased_widths(*frame, list.nucleus.size(), file);
    const StarItem* ndim = find_item(*frame, "_nef_nmr_spectrum.num_dimensions");
    // Compared as text, so only the plain form matches: with three dimensions "3" passes and "3.0"
    // is an error.
    if (ndim && !ndim->value.null && ndim->value.text != std::to_string(list.nucleus.size())) {
      throw input_error(file, ndim->line,
                        "num_dimensions " + shown(ndim->value.text) + " but the frame describes " +
                            std::to_string(list.nucleus.size()) + " dimensions");
    }
    const StarLoop* peaks = find_loop(*frame, "_nef_peak");
    // The spectrum is still returned, with no peaks and a warning, so the caller sees that it
    // exists.
    if (peaks == nullptr) {
      list.warnings.push_back(
          {file, frame->line, "spectrum frame " + shown(frame->name) + " has no _nef_peak loop"});
    } else {
      read_peaks(*peaks, file, list);
    }
    out.lists.push_back(std::move(list));
  }
  return out;
}

PeakFile read_nef(std::string_view text, const std::string& file) {
  return read_nef(parse_star(text, file), file);
}

}  // namespace xpassign::peaks
