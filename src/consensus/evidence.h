// How well the data back each residue's consensus answer, beyond the runs' agreement: the links
// of its records to the neighbours' consensus records, and the other records that would fit those
// links as well. Runs often agree on the same wrong answer under noise; a residue whose links do
// not fit, or whose place another record would fill as well, is one the data do not decide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "consensus/consensus.h"
#include "consensus/mapping.h"
#include "model/model.h"

namespace xpassign {

// Some data set of the prepared folder draws on an experiment that shows CB (HNCACB, CBCA(CO)NH).
bool shows_cb(const Mapping& mapping);

// The result files of the runs a refinement started from, when every file is a refined one
// (DIR/refined/RUN/NAME, refined from DIR/RUN/NAME) and those exist; else empty.
std::vector<std::string> unrefined_files(const std::vector<std::string>& files);

// Fills each residue's raw_agree from the runs before refinement (same residues and data sets).
void add_raw_agreement(std::vector<Evidence>& evidence, const Consensus& consensus,
                       const ResultRuns& raw);

// A connection table's text: the count, then one row a line (set, set, column, column, offset);
// a fault is an error naming `file`.
std::vector<ConnectionRow> read_connection_text(std::string_view text, const std::string& file);
// DIR/connect.txt.
std::vector<ConnectionRow> read_connections(const std::string& dir);

// Per residue, from the refinement's margin table (docs/refinement.md): the record its best
// assignment gives the residue and the log-likelihood margin to the best alternative (infinite
// when there is none). A fault is an error naming `file` and line.
struct Margin {
  int record = 0;
  double margin = 0;
};
std::vector<Margin> read_margin_text(std::string_view text, const std::string& file, int nres);

// The margin table beside the result file (in its folder or the folder above, where the
// refinement writes it), read; empty when there is none.
std::vector<Margin> find_margins(const std::string& result_file, int nres);

// Fills each residue's margin: the table's when its record is the consensus one in set 1, 0 when
// the refinement put another record there.
void add_margins(std::vector<Evidence>& evidence, const Consensus& consensus,
                 const std::vector<Margin>& margins);

// One entry per residue; residues without a record, and records whose values are unknown, get
// an entry of zeros.
std::vector<Evidence> weigh_links(const Consensus& consensus, const std::vector<SetRecords>& sets,
                                  const std::vector<ConnectionRow>& rows);

}  // namespace xpassign
