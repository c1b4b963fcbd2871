#include "input/sequence_reader.h"

#include <cstdio>

#include "control/fatal.h"

namespace xpassign {

void append_sequence_codes(std::string_view line, std::string& sequence) {
  for (char c : line) {
    if (c == '/') return;
    if (c == ' ' || c == '\t' || c == ',') continue;
    sequence.push_back(c);
  }
}

void read_sequence(InputChannel& answers, OutputChannel& screen, RunParameters& params,
                   Model& model) {
  write_text_record(screen,
                    "enter protein sequence file (1-letter codes, OK with spaces and returns):");
  std::fflush(screen.file);
  ReadItem name = text_item(params.sequence_file, name_width);
  free_form_read(answers, {&name, 1});

  InputChannel file = open_input(params.sequence_file);
  InputCloser closer{file};
  std::string line;
  model.sequence.clear();
  while (next_line(file, line)) {
    append_sequence_codes(line, model.sequence);
    if (model.sequence.size() > static_cast<std::size_t>(max_residues)) {
      fatal("reading", file.label, "more than 500 residue codes");
    }
  }
  model.nres = static_cast<std::int32_t>(model.sequence.size());

  FreeFormRecord record;
  add_integer(record, model.nres);
  if (model.nres > 0) add_text(record, model.sequence);
  write_record(screen, record);
}

}  // namespace xpassign
