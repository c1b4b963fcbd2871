// The crosspeak files, one per spectral data set, and the candidate lists built from their labels.
#pragma once

#include "control/reader.h"
#include "control/writer.h"
#include "model/model.h"

namespace xpassign {

// Asks for the number of data sets and for each crosspeak file, and reads every file.
void read_crosspeak_files(InputChannel& answers, OutputChannel& screen, Model& model);

// Reads one crosspeak file (header, then its records) into `sp`.
void read_crosspeak_file(InputChannel& file, SpectrumRecord& sp);

// The candidate lists of every residue in data set k (1-based), from the crosspeak labels.
void build_candidate_lists(Model& model, std::int32_t k);

// The length of a label without its trailing blanks.
std::size_t label_length(const std::string& label);

}  // namespace xpassign
