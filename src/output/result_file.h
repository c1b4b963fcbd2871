// The result file of one run: the final assignment with conflict marks, then the spare crosspeaks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "control/writer.h"
#include "model/model.h"

namespace xpassign {

// base_name as stored, the run number in three digits (more when it needs them), ".txt".
std::string result_file_name(std::string_view base_name, std::int32_t irun);

// The number of connection rows by which the crosspeak c of residue i in data set k disagrees
// with an assigned partner.
std::int32_t count_conflicts(const Model& model, const Assignment& a, std::int32_t i,
                             std::int32_t k, std::int32_t c);

// Writes the residue lines and the spare-crosspeak lines, then closes the file.
void write_result_file(OutputChannel& out, const Model& model, const Assignment& a);

}  // namespace xpassign
