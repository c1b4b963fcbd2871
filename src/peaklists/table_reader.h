// Plain peak tables: CSV, TSV or blank-separated text with a header row naming the columns.
#pragma once

#include <string>
#include <string_view>

#include "peaklists/peak_list.h"

namespace xpassign::peaks {

// The header names the positions by nucleus: H (HN, 1H, H_ppm, "H (ppm)"), N (15N, N_ppm), C (CA,
// CB, CO, C', 13C, C_ppm) or by number (F1, Position F1, w1: the nuclei are judged from the
// values); optional columns are the height (intensity) and volume; other columns are ignored.
// A peak's id is its row number, as for Sparky lists, whatever id column the table has. The field
// separator is a tab, a comma or a semicolon when the header holds one, else blanks; double quotes
// may enclose a field; with semicolons or tabs a decimal comma counts as a point. Lines starting
// with '#' before the header are comments. The positions keep the header's order; an empty
// position skips the peak with a warning.
PeakList read_table(std::string_view text, const std::string& file, Experiment experiment);

}  // namespace xpassign::peaks
