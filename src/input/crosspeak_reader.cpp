#include "input/crosspeak_reader.h"

#include "io/fatal.h"
#include "io/free_form_read.h"

namespace xpassign {

namespace {
// Far beyond any spectrum (a hundred thousand crosspeaks of eighty values each), and small
// enough that the tables stay in memory.
constexpr std::size_t max_peak_values = std::size_t{1} << 24;
}  // namespace

SpectrumRecord read_crosspeak_file(InputChannel& file) {
  SpectrumRecord sp;
  // A failure in the header says what the header is; a failure later says it again when the
  // header did not look like one (its two counts on one line): a file of another kind.
  file.expected = "npeak nshift";
  const std::int64_t before = file.line_number;
  ReadItem header[2] = {integer_item(sp.npeak), integer_item(sp.nshift)};
  free_form_read(file, header);
  if (file.line_number == before + 1) file.expected.clear();
  const std::int64_t stride = peak_stride(sp);
  // The tables grow with the records actually read, so a count the file cannot back ends in the
  // end-of-file failure rather than in a huge allocation.
  for (std::int32_t p = 1; p <= sp.npeak; ++p) {
    FreeFormRead read = begin_free_form_read(file);
    for (std::int64_t j = 0; j < stride; ++j) {
      // A slash or a repeat count gives a record all its values from a few characters; a count
      // of value columns in the billions would then fill the memory.
      if (sp.peak_value.size() == max_peak_values) {
        fail_reading(file, "more than 16777216 values in one crosspeak file");
      }
      float v = 0.0f;
      read_item(read, real_item(v));
      sp.peak_value.push_back(v);
    }
    std::int32_t limit = 0;
    std::string label(label_width, ' ');
    read_item(read, integer_item(limit));
    read_item(read, text_item(label, label_width));
    end_free_form_read(read);
    sp.use_limit.push_back(limit);
    sp.peak_label.push_back(std::move(label));
  }
  return sp;
}

}  // namespace xpassign
