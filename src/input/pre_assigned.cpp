#include "input/pre_assigned.h"

#include "input/crosspeak_reader.h"

namespace xpassign {

void find_pre_assigned(OutputChannel& screen, Model& model, std::int32_t s) {
  FreeFormRecord heading;
  add_text(heading, "assigned residues in spectrum-");
  add_integer(heading, s);
  write_record(screen, heading);

  SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
  for (std::int32_t k = 1; k <= sp.npeak; ++k) {
    const std::string& label = sp.peak_label[static_cast<std::size_t>(k - 1)];
    const std::size_t length = label_length(label);
    std::int32_t ndigit = 0;
    std::int32_t n = 0;  // value of the run's first four digits
    // Position length stands for the closing character after the label: it ends a final number.
    for (std::size_t m = 0; m <= length; ++m) {
      const char c = m < length ? label[m] : '.';
      if (c >= '0' && c <= '9') {
        if (ndigit < 4) n = n * 10 + (c - '0');
        ++ndigit;
        continue;
      }
      if (ndigit == 0) continue;
      // A number that reads as 0 names no residue and is dropped like one above nres.
      if (n >= 1 && n <= model.nres) {
        FreeFormRecord record;
        add_integer(record, n);
        add_integer(record, k);
        write_record(screen, record);
        mark_pre_assigned(sp, model.nres, n, k);
      }
      ndigit = 0;
      n = 0;
    }
  }
}

}  // namespace xpassign
