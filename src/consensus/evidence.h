// How well the data back each residue's consensus answer, beyond the runs' agreement: the links
// of its records to the neighbours' consensus records, and the other records that would fit those
// links as well. Runs often agree on the same wrong answer under noise; a residue whose links do
// not fit, or whose place another record would fill as well, is one the data do not decide.
#pragma once

#include <string>
#include <vector>

#include "consensus/consensus.h"
#include "consensus/mapping.h"
#include "model/model.h"

namespace xpassign {

// DIR/connect.txt: the count, then one row a line (set, set, column, column, offset).
std::vector<ConnectionRow> read_connections(const std::string& dir);

// One entry per residue; residues without a record, and records whose values are unknown, get
// an entry of zeros.
std::vector<Evidence> weigh_links(const Consensus& consensus, const std::vector<SetRecords>& sets,
                                  const std::vector<ConnectionRow>& rows);


}  // namespace xpassign
