// The consensus as one self-contained web page for checking an assignment by eye: the sequence
// coloured by confidence, per residue its spin system and the answers the runs gave, and strip
// plots that show at a glance where a link between neighbours does not hold.
#pragma once

#include <string>

#include "consensus/consensus.h"
#include "consensus/mapping.h"

namespace xpassign {

// What the preparation said, from the prepared folder's report.txt.
struct PrepareNotes {
  std::string tolerances;         // the lines of its "tolerances:" block
  std::string warnings;           // the lines of its "warnings (N):" block
  std::string listings;           // the titles of its other listings, with their counts
  double carbon_tolerance = 0.3;  // ppm; the matching window of the strips is this times sqrt 2
};

// Reads DIR/report.txt; a missing or foreign file gives empty notes.
PrepareNotes read_prepare_notes(const std::string& prepared_dir);
PrepareNotes prepare_notes_from_text(const std::string& report_text);

// The page: inline CSS and SVG only, no script, nothing fetched.
std::string html_report(const Consensus& consensus, const Mapping& mapping, double min_freq,
                        const PrepareNotes& notes);

}  // namespace xpassign
