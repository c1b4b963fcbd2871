// NMR-STAR 3.1 files (the deposition format): the entity's sequence and every
// Spectral_peak_list frame as a peak list.
#pragma once

#include <string>
#include <string_view>

#include "peaklists/peak_file.h"

namespace xpassign::peaks {

// The sequence from _Entity_poly_seq (Mon_ID, Num), else _Entity_comp_index, else the entity's
// one-letter Polymer_seq_one_letter_code; the chain is the entity's ID. Per Spectral_peak_list
// frame: the experiment from Experiment_class, else Experiment_type, else Experiment_name; the
// nuclei from _Spectral_dim (Atom_type, Atom_isotope_number); the peaks of _Peak (ID), their
// positions from _Peak_char (Spectral_dim_ID, Chem_shift_val), intensities from
// _Peak_general_char (Measurement_method height or volume) and assignments from
// _Assigned_peak_chem_shift when present.
PeakFile read_nmrstar(std::string_view text, const std::string& file);
PeakFile read_nmrstar(const StarFile& star, const std::string& file);

}  // namespace xpassign::peaks
