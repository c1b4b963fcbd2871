// NEF files: the molecular system and every nef_nmr_spectrum frame as a peak list.
#pragma once

#include <string>
#include <string_view>

#include "peaklists/peak_file.h"

namespace xpassign::peaks {

// The sequence from the _nef_sequence loop (chain_code, sequence_code, residue_name); per spectrum
// frame the experiment from experiment_classification, else experiment_type (experiment_text
// keeps the type as written), the nuclei from the _nef_spectrum_dimension axis codes, and the
// _nef_peak rows: peak_id, position_N, height, volume and the assignment columns. Rows sharing a
// peak_id (the alternative assignments of one peak) are one peak. A peak without a position is
// skipped with a warning.
PeakFile read_nef(std::string_view text, const std::string& file);

// The same from a parsed file (the text was read by parse_star).
PeakFile read_nef(const StarFile& star, const std::string& file);

}  // namespace xpassign::peaks
