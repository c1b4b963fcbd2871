// Experiment names: the command-line names, the free text of NEF / NMR-STAR files and the
// bracketed classification codes (H[N[co[CA]]]) all map to one Experiment.
#pragma once

#include <string>
#include <string_view>

#include "peaklists/peak_list.h"

namespace xpassign::peaks {

// hsqc hnco hncaco hnca hncoca hncacb cbcaconh (any case); Unknown otherwise.
Experiment experiment_from_option(std::string_view name);

// Free text as analysis programs write it ("HNcoCA", "HN(CO)CA", "HNCA/CB", "3D HNCA",
// "15N HSQC/HMQC", "CBCA(CO)NH", "HN(CO)CACB") or a classification code ("H[N[ca[CO]]]").
Experiment experiment_from_text(std::string_view text);

// A spectrum's or file's name as labs give them ("hnca.list", "HNCACB_peaks.txt",
// "nef_nmr_spectrum_HNcoCA`1`", "cbca(co)nh_800MHz.list"): the folder, the extension, a frame
// prefix and a serial in backquotes left out, then read as free text.
Experiment experiment_from_name(std::string_view name);

const char* option_name(Experiment e);   // "hncoca"; "unknown"
const char* display_name(Experiment e);  // "HN(CO)CA"; "unknown"
int dimension_count(Experiment e);       // 2 for the HSQC, 3 for the others, 0 for Unknown

// An empty list of a file whose experiment the caller names (Sparky lists and tables).
PeakList start_list(const std::string& file, Experiment e);

// 1H, 15N, 13C, their bare letters, H1, N15, C13 and the atoms HN, CA, CB, CO; Other for anything
// else.
Nucleus nucleus_from_text(std::string_view text);
const char* nucleus_name(Nucleus n);  // "1H", "15N", "13C", "other"

// Is v (ppm) where protein shifts of the nucleus lie: 1H -1..15, 15N 95..140, 13C 8..80 or
// 165..185 (false for Other).
bool in_usual_range(Nucleus n, double v);

}  // namespace xpassign::peaks
