// The consensus as an aligned text table with a summary, as CSV, and as an SVG picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "consensus/consensus.h"

namespace xpassign {

// Header row, one row per residue (code, residue number, then per data set crosspeak, frequency,
// conflicts), a blank line and the summary. Lines end with a line feed.
std::string text_report(const Consensus& consensus, double min_freq);

// The same table as comma-separated values with a header row, nothing else. With the records'
// values known (consensus.evidence), the confidence is the calibrated one and the columns agree
// (the old confidence: runs agreeing on the whole residue), links, bad, alternatives and strong
// (1 when a cell of the residue is strong) follow.
std::string csv_report(const Consensus& consensus, double min_freq = 0.8);

// A self-contained SVG: per data set a row with one bar (class "bar") per residue, the second
// answer stacked on it; rows of long proteins wrapped into blocks of at most 100 residues. Row k
// is captioned set_labels[k] ("set K" when there is none).
std::string svg_report(const Consensus& consensus, double min_freq,
                       const std::vector<std::string>& set_labels = {});

// Text made safe for XML character data and attribute values.
std::string xml_escape(std::string_view text);

// The shortest decimal that reads back as `value`: 0.8, not 0.80000000000000004.
std::string shortest_decimal(double value);

}  // namespace xpassign
