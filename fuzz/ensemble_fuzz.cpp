// The ensemble's readers of outside bytes: the answers (with the lines of each answer found by
// the program's readers) and the result files of its runs, and the label a round adds a residue
// number to.
// fuzz-uses: src/formats/answers.cpp src/ensemble/rounds.cpp src/formats/result_files.cpp
#include <algorithm>

#include "ensemble/rounds.h"
#include "formats/answers.h"
#include "harness.h"
#include "io/fatal.h"
#include "model/candidates.h"

using namespace xpassign;

namespace {

bool same_answers(const Answers& a, const Answers& b) {
  return a.sequence_file == b.sequence_file && a.nspec == b.nspec &&
         a.crosspeak_file == b.crosspeak_file && a.connection_file == b.connection_file &&
         a.nstep == b.nstep && a.nattempt == b.nattempt && a.nrun == b.nrun &&
         a.base_name == b.base_name && a.misc_name == b.misc_name;
}

// Replacing the seed's lines changes the seed and nothing else the program reads.
void check_answers(std::string_view text) {
  Answers a;
  try {
    a = read_answers("answers.txt", std::string(text));
  } catch (const FatalError& error) {
    if (std::string_view(error.what()).find("answers.txt, ") != 0)
      fuzz::violated("an error that names no place");
    return;
  }
  if (a.seed_span.begin > a.seed_span.end || a.seed_span.end > a.text.size())
    fuzz::violated("a seed span outside the text");
  const Answers b = read_answers("answers.txt", replace_answers(a.text, {{a.seed_span, "777"}}));
  if (b.seed != 777 || !same_answers(a, b)) fuzz::violated("replacing the seed changed more");
}

std::vector<std::int32_t> numbers_in(const std::string& label, const std::string& sequence) {
  Model m;
  m.sequence = sequence;
  m.nres = static_cast<std::int32_t>(sequence.size());
  m.nspec = 1;
  m.spectrum.resize(1);
  m.spectrum[0].npeak = 1;
  m.spectrum[0].peak_label = {label};
  std::vector<std::int32_t> out;
  for (const PreAssigned& pa : find_pre_assigned(m, 1)) out.push_back(pa.r);
  return out;
}

// A pinned label gives the same residue codes and numbers as before, and the new residue last.
void check_pin(std::string_view bytes) {
  if (bytes.size() < 2) return;
  const std::string sequence(120, 'A');  // residues 1..120; 'A' is the only code
  std::string label(bytes.substr(1, 20));
  label.resize(20, ' ');
  const std::int32_t r = 1 + static_cast<unsigned char>(bytes[0]) % 120;
  std::string pinned = label;
  std::vector<std::int32_t> before = numbers_in(label, sequence);
  if (!pin_label(pinned, r, sequence)) {
    if (pinned != label) fuzz::violated("a label without room changed");
    return;
  }
  before.push_back(r);
  const auto codes = [](const std::string& l) { return std::count(l.begin(), l.end(), 'A'); };
  if (pinned.size() != 20 || numbers_in(pinned, sequence) != before ||
      codes(pinned) != codes(label))
    fuzz::violated("pinning changed the label's codes or numbers");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("ensemble");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> sections =
      fuzz::split_sections({reinterpret_cast<const char*>(data), size});
  if (sections.empty()) return 0;
  check_answers(sections[0]);
  check_pin(sections[0]);
  if (sections.size() < 2) return 0;
  // Result files: residues, data sets and values from the first bytes of the answers section.
  const std::string_view head = sections[0];
  const auto byte = [&](std::size_t i) {
    return i < head.size() ? static_cast<unsigned char>(head[i]) : 0;
  };
  const std::int32_t nres = 1 + byte(0) % 8, nspec = 1 + byte(1) % 3, nvalue = byte(2) % 3;
  fuzz::reset_folder();
  std::vector<std::filesystem::path> files;
  for (std::size_t f = 1; f < sections.size(); ++f) {
    files.push_back(std::string(1, 'r').append(std::to_string(f)).append(".txt"));
    fuzz::put_file(files.back(), sections[f]);
  }
  try {
    for (const StrongCell& c : strong_cells(files, nres, nspec, nvalue)) {
      if (c.r < 1 || c.r > nres || c.s < 1 || c.s > nspec || c.p <= 0)
        fuzz::violated("a strong cell outside the tables");
    }
  } catch (const FatalError&) {
  }
  return 0;
}
