// The result file of one run: the final assignment with conflict marks, then the spare crosspeaks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/channel.h"
#include "model/model.h"
#include "search/anneal.h"

namespace xpassign {

// base_name as stored, the run number in three digits (more when it needs them), ".txt".
std::string result_file_name(std::string_view base_name, std::int32_t irun);

// The number of connection rows by which crosspeak p of residue r in data set s disagrees with
// an assigned partner.
std::int32_t count_conflicts(const Model& model, const Assignment& a, std::int32_t r,
                             std::int32_t s, std::int32_t p);

// Writes the residue lines of the run's final assignment and the lines of the crosspeaks used
// fewer times than their limit, then closes the file.
void write_result_file(OutputChannel& out, const Model& model, const SearchState& state);

}  // namespace xpassign
