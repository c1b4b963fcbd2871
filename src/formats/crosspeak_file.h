// Crosspeak files, as the core reads them (input/crosspeak_reader.h): a line "npeak nshift", then
// for every crosspeak its nshift values, nshift tolerances, its use limit and its label. The one
// writer of every companion, and the reading back of a file it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace xpassign {

struct CrosspeakRow {
  std::vector<double> values;  // NaN: the crosspeak has no such value
  std::vector<double> tolerances;
  std::int32_t use_limit = 1;
  std::string label;
};

enum class CrosspeakNumbers {
  Fixed,  // values with 3 decimals (9999.0, above 1000, for none), tolerances with 4; bare labels
  Exact,  // the shortest text that reads back to the same float; labels quoted
};

// One crosspeak a line.
std::string crosspeak_file_text(std::int32_t nshift, const std::vector<CrosspeakRow>& rows,
                                CrosspeakNumbers numbers);
// A file that the core reads into exactly this record.
std::string crosspeak_file_text(const SpectrumRecord& record);

// A crosspeak file read back: the counts of its first line (-1 when they are no whole numbers)
// and, when every crosspeak stands on one line of at least 2 x nshift + 1 words as the writer puts
// it, the values of each; no values otherwise, or when the file is too large to be one written
// here (more than 64 values or 100000 crosspeaks).
struct CrosspeakFileValues {
  std::string first_word;  // of the first line, for messages
  int npeak = -1;
  int nshift = -1;
  std::vector<std::vector<double>> values;
  std::vector<std::vector<double>> tolerances;  // as values
  std::vector<std::string> labels;              // one per crosspeak when the values are known
};

CrosspeakFileValues read_crosspeak_values(std::string_view text);

}  // namespace xpassign
