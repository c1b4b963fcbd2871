/*
 * Builds a STAR file in memory, with one block holding one frame, and returns its text. The frame
 * carries the list's own items first and then one loop with a row per entry of the plan's shifts.
 * Residues are numbered by chain in a pass before the rows are written, because a shift holds just
 * an index into the mapping's residues.
 */
#include "consensus/nmrstar_export.h"

#include "consensus/export_common.h"

namespace xpassign {

using namespace exporting;

using peaks::StarFrame;
using peaks::StarLoop;
using peaks::StarValue;

namespace {

// The columns of the shift loop, and the row of one atom (IDs of its chain's entity assembly and
// of the residue within the chain).
const std::vector<std::string> kShiftColumns = {
    "ID",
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
    "Assigned_chem_shift_list_ID",
};

// Appends one row to the loop's flat list of values. Nothing ties a value to its column but
// position, so the values here must keep the order and number of kShiftColumns.
void add_shift_row(StarLoop& loop, const Mapping& mapping, const AtomShift& shift, int id,
                   int assembly, int index) {
  // The index isn't checked, so shift.residue must lie within mapping.residues.
  const MappedResidue& r = mapping.residues[static_cast<std::size_t>(shift.residue)];
  // Taken by value because the elements of a braced list are const and couldn't be moved from.
  for (StarValue v :
       {value(std::to_string(id)),
        null_value(),
        value(std::to_string(assembly)),
        value("1"),
        value(std::to_string(index)),
        value(std::to_string(index)),
        value(r.residue_name),
        value(shift.atom),
        value(element_of(shift.atom)),
        value(isotope_of(shift.atom)),
        value(mean_text(shift.values)),
        maybe(spread_text(shift.values)),
        value(two_decimals(shift.confidence)),
        value("1"),
        null_value(),
        null_value(),
        value(std::to_string(assembly)),
        value(chain_of(r)),
        value(r.sequence_code),
        value(r.residue_name),
        value(shift.atom),
        shift.shared_with.empty() ? null_value()
                                  : value("its record is shared by " + shared_text(mapping, shift)),
        null_value(),
        value("1")}) {
    loop.values.push_back(std::move(v));
  }
}

}  // namespace

std::string nmrstar_text(const Mapping& mapping, const ExportPlan& plan) {
  peaks::StarFile star;
  star.blocks.emplace_back();
  // This reference holds only while no further block is added to star.blocks.
  peaks::StarBlock& block = star.blocks.back();
  block.name = "xpassign_assigned_shifts";
  StarFrame frame = start_frame("Assigned_chem_shift_list", "assigned_chemical_shifts_1", false);
  for (const char* tag :
       {"Entry_ID", "ID", "Sample_condition_list_ID", "Sample_condition_list_label",
        "Chem_shift_reference_ID", "Chem_shift_reference_label", "Chem_shift_1H_err",
        "Chem_shift_13C_err", "Chem_shift_15N_err", "Details"}) {
    // Tags without a value of their own are still written, as null.
    StarValue v = null_value();
    // The same "1" ends each shift row as Assigned_chem_shift_list_ID and ties the row to this
    // list.
    if (std::string_view(tag) == "ID") v = value("1");
    if (std::string_view(tag) == "Details") {
      v = value(
          "Consensus assignment of independent xpassign runs; Assign_fig_of_merit is the "
          "fraction of the runs that gave the atom's records to its residue.");
    }
    add_item(frame, std::string("_Assigned_chem_shift_list.") + tag, std::move(v));
  }
  StarLoop loop = start_loop("Atom_chem_shift", kShiftColumns);
  // Chains number the entity assemblies in order; residues count from 1 within their chain.
  std::vector<int> assembly(mapping.residues.size()), index(mapping.residues.size());
  for (std::size_t i = 0; i < mapping.residues.size(); ++i) {
    // Only the previous residue is compared, so the residues of a chain must be adjacent. Chains
    // A, A, B give assemblies 1, 1, 2 and indices 1, 2, 1.
    const bool new_chain = i == 0 || mapping.residues[i - 1].chain != mapping.residues[i].chain;
    assembly[i] = i == 0 ? 1 : assembly[i - 1] + (new_chain ? 1 : 0);
    index[i] = new_chain ? 1 : index[i - 1] + 1;
  }
  // Incremented before use, so row IDs run from 1 in the plan's order.
  int id = 0;
  for (const AtomShift& shift : plan.shifts) {
    const auto i = static_cast<std::size_t>(shift.residue);
    add_shift_row(loop, mapping, shift, ++id, assembly[i], index[i]);
  }
  // The loop and then the frame are moved from, so both must be complete by here.
  frame.loops.push_back(std::move(loop));
  block.frames.push_back(std::move(frame));
  return star_file_text(star, "assigned.str");
}

}  // namespace xpassign
