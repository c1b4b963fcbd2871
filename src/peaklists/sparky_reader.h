// Sparky peak lists: a header naming the columns ("Assignment w1 w2 w3 Data Height", maybe Volume,
// S/N, line widths, Note), then one peak a line. The list does not say its experiment, and its
// columns say no nucleus: the caller names the experiment, and the nuclei are given or judged
// from the values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "peaklists/peak_list.h"

namespace xpassign::peaks {

// Peak ids are the row numbers ("1" for the first peak). With nuclei empty, each column's nucleus
// is inferred (infer_nuclei); given nuclei whose values mostly lie outside their range are a
// warning. Rows without a number where a position belongs, a header that names no w columns (or
// names them in Hz), or a column count that does not fit the experiment are errors.
PeakList read_sparky(std::string_view text, const std::string& file, Experiment experiment,
                     const std::vector<Nucleus>& nuclei = {});

// A Sparky list rather than a table: its first line that is not blank names an Assignment or a
// w1 column among blank-separated words.
bool is_sparky_list(std::string_view text);

// The nucleus of each dimension from the ranges its values fall in (1H -1..15 ppm, 15N 95..140,
// 13C 8..80 aliphatic or 165..185 carbonyl). Two columns are one 1H and one 15N, three add one
// 13C: of those orders the one that puts most values in range wins. A column whose values mostly
// lie outside its range gets a warning.
std::vector<Nucleus> infer_nuclei(const PeakList& list, std::vector<InputWarning>& warnings);

// A Sparky assignment as "G12N-G12CA-G12H", "G12N-CA-H" (the residue carried on) or "?-?-?", into
// one entry per dimension; one-letter residue codes become three-letter names. False when the
// parts do not match the dimensions.
bool parse_sparky_assignment(std::string_view text, std::size_t ndim,
                             std::vector<DimensionAssignment>& out);

}  // namespace xpassign::peaks
