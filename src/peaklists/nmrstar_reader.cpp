/*
 * Turns a parsed NMR-STAR file into a PeakFile and throws input_error for a layout it cannot read.
 * Residues of the entity frames come first, then finish_residues; after that each peak list frame
 * yields its experiment, nuclei and peaks in turn. The number of nuclei sizes the per-dimension
 * vectors of a peak, so it must be known before peaks are made. In the layout spread over several
 * loops, list_peaks creates the peaks and a PeakIndex from ID to slot, through which the position,
 * intensity and assignment readers fill them in. Dropping incomplete peaks comes after these,
 * because it shifts the slots.
 */
#include "peaklists/nmrstar_reader.h"

#include <cmath>
#include <unordered_map>

#include "peaklists/experiment.h"
#include "peaklists/reader_text.h"
#include "peaklists/residue_names.h"

namespace xpassign::peaks {
namespace {

// A missing item and a null one both give the empty string, so callers test empty() alone before
// they try the next source.
std::string item_text(const StarFrame& frame, std::string_view tag) {
  const StarItem* item = find_item(frame, tag);
  return item == nullptr || item->value.null ? std::string() : item->value.text;
}

// Appends the residues of one entity from the first source that is present. The one-letter code
// stays 'X' here; finish_residues derives it from the name later.
void read_entity(const StarFrame& frame, const std::string& file, PeakFile& out) {
  std::string entity = item_text(frame, "_Entity.ID");
  if (entity.empty()) entity.push_back('1');  // (not = "1": a false -Wrestrict of GCC 12)
  const StarLoop* loop = find_loop(frame, "_Entity_poly_seq");
  std::string name_tag = "_Entity_poly_seq.Mon_ID", code_tag = "_Entity_poly_seq.Num";
  if (loop == nullptr) {
    loop = find_loop(frame, "_Entity_comp_index");
    name_tag = "_Entity_comp_index.Comp_ID", code_tag = "_Entity_comp_index.ID";
  }
  if (loop != nullptr) {
    int name = find_column(*loop, name_tag), code = find_column(*loop, code_tag);
    if (name < 0)
      throw input_error(file, loop->line, "the sequence loop has no " + name_tag + " column");
    for (std::size_t row = 0; row < loop->rows(); ++row) {
      Residue r{entity, cell_text(*loop, row, code), cell_text(*loop, row, name), 'X'};
      // Covers a null cell as well as a missing code column (code is -1, which cell_text reads as
      // empty). The third row of this entity's loop becomes "3".
      if (r.sequence_code.empty()) r.sequence_code = std::to_string(row + 1);
      out.residues.push_back(r);
    }
    // A loop that is present settles the matter even when it has no rows; the one-letter text is
    // not consulted then.
    return;
  }
  const StarItem* seq = find_item(frame, "_Entity.Polymer_seq_one_letter_code");
  if (seq == nullptr || seq->value.null) return;
  // Counts letters and not characters: "MK L" gives the codes 1, 2 and 3.
  int number = 0;
  for (char c : seq->value.text) {
    if (is_blank(c)) continue;
    // A letter that is no amino acid keeps itself as its name; finish_residues warns of it.
    std::string name = name_of_code(c);
    out.residues.push_back(
        {entity, std::to_string(++number), name.empty() ? std::string(1, c) : name, 'X'});
  }
}

// The name the entry's experiment list gives the list's Experiment_ID (_Experiment.Name).
std::string listed_experiment(const StarFile& star, const StarFrame& frame) {
  const std::string id = item_text(frame, "_Spectral_peak_list.Experiment_ID");
  if (id.empty()) return {};
  for (const StarFrame* experiments : frames_of_category(star, "experiment_list")) {
    const StarLoop* loop = find_loop(*experiments, "_Experiment");
    if (loop == nullptr) continue;
    const int ids = find_column(*loop, "_Experiment.ID");
    const int names = find_column(*loop, "_Experiment.Name");
    // A loop that lacks either column is passed over by the condition, and the search goes on to
    // the next frame. The first row with the ID wins, even if its name is null.
    for (std::size_t row = 0; row < loop->rows() && ids >= 0 && names >= 0; ++row)
      if (cell_text(*loop, row, ids) == id) return cell_text(*loop, row, names);
  }
  return {};
}

// Returns the experiment and also sets list.experiment_text. The two follow different orders: the
// text prefers the name, while the result is the first of class, type and name that is recognised,
// so the text need not be what decided the result.
Experiment list_experiment(const StarFile& star, const StarFrame& frame, PeakList& list) {
  list.experiment_text = item_text(frame, "_Spectral_peak_list.Experiment_name");
  if (list.experiment_text.empty()) list.experiment_text = listed_experiment(star, frame);
  if (list.experiment_text.empty())
    list.experiment_text = item_text(frame, "_Spectral_peak_list.Experiment_type");
  for (const char* tag :
       {"_Spectral_peak_list.Experiment_class", "_Spectral_peak_list.Experiment_type",
        "_Spectral_peak_list.Experiment_name"}) {
    Experiment e = experiment_from_text(item_text(frame, tag));
    if (e != Experiment::Unknown) return e;
  }
  // Needed for a name that came from listed_experiment, since the loop above looks only at the
  // frame's own items.
  if (const Experiment e = experiment_from_text(list.experiment_text); e != Experiment::Unknown)
    return e;
  // A list whose experiment nobody named: its frame's name tells ("spectral_peak_list_HNCA").
  if (!list.experiment_text.empty() ||
      !item_text(frame, "_Spectral_peak_list.Experiment_class").empty())
    return Experiment::Unknown;
  // Reached only when name, listed name, type and class are all empty. An unrecognised text has
  // already returned Unknown, so the frame's name cannot override what the file states.
  list.experiment_text = frame.name;
  return experiment_from_name(frame.name);
}

// The nucleus of each dimension by its ID 1..n; the atom type decides, the isotope must agree.
std::vector<Nucleus> list_nuclei(const StarFrame& frame, const std::string& file) {
  const StarLoop* dims = find_loop(frame, "_Spectral_dim");
  if (dims == nullptr || dims->rows() == 0) {
    throw input_error(file, frame.line,
                      "peak list frame " + shown(frame.name) + " has no _Spectral_dim loop");
  }
  int id = find_column(*dims, "_Spectral_dim.ID");
  int type = find_column(*dims, "_Spectral_dim.Atom_type");
  int isotope = find_column(*dims, "_Spectral_dim.Atom_isotope_number");
  // The ID column is used for lookups and in error texts, so -1 must be stopped here. Either type
  // or isotope may be absent, and its cells then read as empty.
  if (id < 0 || (type < 0 && isotope < 0)) {
    throw input_error(file, dims->line,
                      "the _Spectral_dim loop needs ID and Atom_type or Atom_isotope_number");
  }
  return dimension_nuclei(*dims, id, file, [&](std::size_t row) {
    std::string atom = cell_text(*dims, row, type), mass = cell_text(*dims, row, isotope);
    if (!atom.empty()) return nucleus_from_text(mass + atom);  // "15N"; a wrong mass gives Other
    // Without an atom type the mass alone decides; a mass other than 1, 15 or 13 passes an empty
    // text on.
    return nucleus_from_text(mass == "1" ? "H" : mass == "15" ? "N" : mass == "13" ? "C" : "");
  });
}

using PeakIndex = std::unordered_map<std::string, std::size_t>;

// The peaks in the order of _Peak, or of their first _Peak_char row when there is no _Peak loop.
void list_peaks(const StarFrame& frame, const std::string& file, PeakList& list, PeakIndex& index) {
  const StarLoop* loop = find_loop(frame, "_Peak");
  std::string tag = "_Peak.ID";
  // The comma puts both assignments in the body of the if, so loop and tag change together. The
  // tag also decides below whether a repeated ID is an error.
  if (loop == nullptr) loop = find_loop(frame, "_Peak_char"), tag = "_Peak_char.Peak_ID";
  if (loop == nullptr) return;
  int id = find_column(*loop, tag);
  if (id < 0) throw input_error(file, loop->line, "the loop has no " + tag + " column");
  const std::size_t ndim = list.nucleus.size();
  for (std::size_t row = 0; row < loop->rows(); ++row) {
    std::string text = cell_text(*loop, row, id);
    if (text.empty()) throw input_error(file, row_line(*loop, row), tag + " is null");
    // The slot stored is the size before push_back, so the first peak gets 0. For a known ID
    // emplace changes nothing and reports false: an error in _Peak, but expected in _Peak_char,
    // where a peak has a row per dimension.
    if (!index.emplace(text, list.peaks.size()).second) {
      if (tag == "_Peak.ID")
        throw input_error(file, row_line(*loop, row), "peak " + shown(text) + " listed twice");
      continue;
    }
    Peak p;
    p.id = text;
    // Counts peaks and not loop rows: with two _Peak_char rows a peak, the second peak starts at
    // loop row 3 and still gets 2.
    p.row = static_cast<int>(list.peaks.size()) + 1;
    p.line = row_line(*loop, row);
    p.position.assign(ndim, NAN);
    p.position_text.assign(ndim, "");
    p.assignment.assign(ndim, DimensionAssignment{});
    list.peaks.push_back(std::move(p));
  }
}

// The reference points into list.peaks and holds only while no peak is added or removed; the
// readers that use it change peaks in place.
struct PeakCell {
  Peak& peak;
  std::size_t dim;  // 0 when the loop has no dimension column
};

// The peak of a row's Peak_ID and the dimension of its Spectral_dim_ID (column -1: none).
PeakCell peak_cell(const StarLoop& loop, std::size_t row, int id, int dim, const PeakIndex& index,
                   const std::string& file, PeakList& list) {
  std::string text = cell_text(loop, row, id);
  auto at = index.find(text);
  // A null Peak_ID ends here too, because list_peaks lets no empty ID into the index.
  if (at == index.end()) {
    throw input_error(file, row_line(loop, row),
                      "peak " + shown(text) + " is not in the _Peak loop");
  }
  std::size_t d = dim < 0 ? 0 : dimension_of(loop, row, dim, list.nucleus.size(), file);
  return {list.peaks[at->second], d};
}

void read_positions(const StarFrame& frame, const std::string& file, PeakList& list,
                    const PeakIndex& index) {
  const StarLoop* loop = find_loop(frame, "_Peak_char");
  if (loop == nullptr) return;
  int id = find_column(*loop, "_Peak_char.Peak_ID"),
      dim = find_column(*loop, "_Peak_char.Spectral_dim_ID");
  int value = find_column(*loop, "_Peak_char.Chem_shift_val");
  if (id < 0 || dim < 0 || value < 0) {
    throw input_error(file, loop->line,
                      "the _Peak_char loop needs Peak_ID, Spectral_dim_ID and Chem_shift_val");
  }
  for (std::size_t row = 0; row < loop->rows(); ++row) {
    PeakCell c = peak_cell(*loop, row, id, dim, index, file, list);
    // Of several rows for one peak and dimension the last counts. A null value stores NaN, which
    // makes drop_incomplete remove the peak.
    c.peak.position[c.dim] = cell_number(*loop, row, value, file);
    c.peak.position_text[c.dim] = cell_text(*loop, row, value);
  }
}

void read_intensities(const StarFrame& frame, const std::string& file, PeakList& list,
                      const PeakIndex& index) {
  const StarLoop* loop = find_loop(frame, "_Peak_general_char");
  if (loop == nullptr) return;
  int id = find_column(*loop, "_Peak_general_char.Peak_ID");
  int value = find_column(*loop, "_Peak_general_char.Intensity_val");
  int method = find_column(*loop, "_Peak_general_char.Measurement_method");
  if (id < 0 || value < 0)
    throw input_error(file, loop->line,
                      "the _Peak_general_char loop needs Peak_ID and Intensity_val");
  for (std::size_t row = 0; row < loop->rows(); ++row) {
    Peak& p = peak_cell(*loop, row, id, -1, index, file, list).peak;
    double v = cell_number(*loop, row, value, file);
    std::string how = to_lower(cell_text(*loop, row, method));
    // A value with another method, or with none, is a height only while the peak has no height.
    // Rows "other" 5 and "height" 7 give 7 in either order: the named height replaces the 5, or
    // keeps it from entering.
    if (how.find("volume") != std::string::npos || how == "box sum" || how == "integral") {
      p.volume = v;
    } else if (how.find("height") != std::string::npos || std::isnan(p.height)) {
      p.height = v;
    }
  }
}

void read_assignments(const StarFrame& frame, const std::string& file, PeakList& list,
                      const PeakIndex& index) {
  const StarLoop* loop = find_loop(frame, "_Assigned_peak_chem_shift");
  if (loop == nullptr) return;
  auto col = [&](const char* name) {
    return find_column(*loop, std::string("_Assigned_peak_chem_shift.") + name);
  };
  int id = col("Peak_ID"), dim = col("Spectral_dim_ID"), atom = col("Atom_ID"),
      comp = col("Comp_ID");
  // The fallback goes by column and not by cell: a null in the chosen column stays empty even if
  // the other column has a value.
  int chain = col("Entity_assembly_ID") >= 0 ? col("Entity_assembly_ID") : col("Entity_ID");
  int seq = col("Comp_index_ID") >= 0 ? col("Comp_index_ID") : col("Seq_ID");
  if (id < 0 || dim < 0)
    throw input_error(file, loop->line,
                      "the _Assigned_peak_chem_shift loop needs Peak_ID and Spectral_dim_ID");
  for (std::size_t row = 0; row < loop->rows(); ++row) {
    PeakCell c = peak_cell(*loop, row, id, dim, index, file, list);
    DimensionAssignment& a = c.peak.assignment[c.dim];
    // The atom name marks a filled slot. A row without one is stored, yet a later row may still
    // replace it.
    if (!a.atom_name.empty()) continue;  // the first of alternative assignments
    a = {cell_text(*loop, row, chain), cell_text(*loop, row, seq),
         to_upper(cell_text(*loop, row, comp)), cell_text(*loop, row, atom)};
  }
}

// The one-row-a-peak layout (_Peak_row_format: Position_1.., Height, Volume, the assignment of
// each dimension in Entity_assembly_ID_1, Comp_index_ID_1, Comp_ID_1, Atom_ID_1 ..). Rows that
// repeat a peak's ID give alternative assignments: the first row is kept.
void read_row_format(const StarLoop& loop, const std::string& file, PeakList& list) {
  auto col = [&](const std::string& name) { return find_column(loop, "_Peak_row_format." + name); };
  // Each of these columns has two accepted names. With neither present the index is -1, and its
  // cells read as empty text or NaN.
  const int id = col("ID") >= 0 ? col("ID") : col("Index_ID");
  const int height = col("Height") >= 0 ? col("Height") : col("Height_val");
  const int volume = col("Volume") >= 0 ? col("Volume") : col("Volume_val");
  const std::size_t ndim = list.nucleus.size();
  std::vector<int> position, chain, seq, comp, atom;
  for (std::size_t d = 1; d <= ndim; ++d) {
    const std::string n = std::to_string(d);
    position.push_back(col("Position_" + n));
    if (position.back() < 0)
      throw input_error(file, loop.line,
                        "the _Peak_row_format loop has no Position_" + n + " column");
    chain.push_back(col("Entity_assembly_ID_" + n));
    seq.push_back(col("Comp_index_ID_" + n));
    comp.push_back(col("Comp_ID_" + n));
    atom.push_back(col("Atom_ID_" + n));
  }
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t row = 0; row < loop.rows(); ++row) {
    Peak p;
    // Numbers the loop rows, unlike list_peaks, so skipped repeats leave gaps: rows with the IDs
    // 1, 1, 2 give peaks numbered 1 and 3.
    p.row = static_cast<int>(row) + 1;
    p.line = row_line(loop, row);
    p.id = cell_text(loop, row, id);
    if (p.id.empty()) p.id = std::to_string(p.row);
    // Stands before the numbers are read, so a malformed number in a repeated row raises no error.
    if (!seen.emplace(p.id, row).second) continue;
    p.height = cell_number(loop, row, height, file);
    p.volume = cell_number(loop, row, volume, file);
    for (std::size_t d = 0; d < ndim; ++d) {
      p.position.push_back(cell_number(loop, row, position[d], file));
      p.position_text.push_back(cell_text(loop, row, position[d]));
      p.assignment.push_back({cell_text(loop, row, chain[d]), cell_text(loop, row, seq[d]),
                              to_upper(cell_text(loop, row, comp[d])),
                              cell_text(loop, row, atom[d])});
    }
    list.peaks.push_back(std::move(p));
  }
}

// Peaks that lack a position in some dimension are dropped with a warning; row numbers stay.
void drop_incomplete(const std::string& file, PeakList& list) {
  std::vector<Peak> kept;
  for (Peak& p : list.peaks) {
    bool complete = true;
    for (double v : p.position) complete = complete && !std::isnan(v);
    if (complete) {
      kept.push_back(std::move(p));
    } else {
      list.warnings.push_back(
          {file, p.line, "peak " + shown(p.id) + " skipped: no position in every dimension"});
    }
  }
  list.peaks = std::move(kept);
}

}  // namespace

PeakFile read_nmrstar(const StarFile& star, const std::string& file) {
  PeakFile out;
  check_one_block(star, file);
  for (const StarFrame* frame : frames_of_category(star, "entity")) read_entity(*frame, file, out);
  // Runs once, after the last entity: it walks all residues and appends to out.chains, so a second
  // call would list the chains again.
  finish_residues(out, file);
  for (const StarFrame* frame : frames_of_category(star, "spectral_peak_list")) {
    PeakList list;
    list.file = file;
    list.name = frame->name;
    list.line = frame->line;
    list.experiment = list_experiment(star, *frame, list);
    list.nucleus = list_nuclei(*frame, file);
    std::string ndim = item_text(*frame, "_Spectral_peak_list.Number_of_spectral_dimensions");
    // Compared as text: with two nuclei "2" passes and "02" is an error. A text that is not empty
    // proves that the item exists, so the find_item below cannot return null.
    if (!ndim.empty() && ndim != std::to_string(list.nucleus.size())) {
      throw input_error(
          file, find_item(*frame, "_Spectral_peak_list.Number_of_spectral_dimensions")->line,
          "Number_of_spectral_dimensions " + shown(ndim) + " but _Spectral_dim describes " +
              std::to_string(list.nucleus.size()));
    }
    const StarLoop* rows = find_loop(*frame, "_Peak_row_format");
    PeakIndex index;
    // _Peak_char takes precedence, and the row layout is read only in its absence. The index then
    // stays empty.
    if (rows != nullptr && find_loop(*frame, "_Peak_char") == nullptr) {
      read_row_format(*rows, file, list);
    } else {
      list_peaks(*frame, file, list, index);
      read_positions(*frame, file, list, index);
      read_intensities(*frame, file, list, index);
      read_assignments(*frame, file, list, index);
    }
    drop_incomplete(file, list);
    // A frame with _Peak but no _Peak_char arrives here with its peaks already dropped, one
    // warning each; this adds one for the frame.
    if (find_loop(*frame, "_Peak_char") == nullptr && rows == nullptr) {
      std::string format = item_text(*frame, "_Spectral_peak_list.Text_data_format");
      bool text = !item_text(*frame, "_Spectral_peak_list.Text_data").empty();
      list.warnings.push_back(
          {file, frame->line,
           "peak list frame " + shown(frame->name) + " has no _Peak_char loop: no peak positions" +
               (text ? " (its peaks are text of format " + shown(format) + ")" : "")});
    }
    out.lists.push_back(std::move(list));
  }
  return out;
}

PeakFile read_nmrstar(std::string_view text, const std::string& file) {
  return read_nmrstar(parse_star(text, file), file);
}

}  // namespace xpassign::peaks
