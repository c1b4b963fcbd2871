// A crosspeak file over arbitrary bytes: the reader, the candidate lists and the pre-assigned
// residues against an independent derivation from the labels, then a few search steps and the
// result file on the data read.
#include "control/dialogue.h"
#include "control/run_loop.h"
#include "harness.h"
#include "input/crosspeak_reader.h"
#include "io/fatal.h"
#include "io/text.h"
#include "output/result_file.h"
#include "search/anneal.h"

using namespace xpassign;

namespace {

// Twenty residues, compared exactly: 'g' does not match 'G', and 'S' stands at both 3 and 12. The
// digit '1' is the code of residue 20, so a label "1" both names residue 1 and makes its crosspeak
// a candidate of residue 20.
const std::string kSequence = "GASKLMNOPQRSTVWYgas1";

// Gives the length without trailing spaces, 0 for a blank label; inner and leading spaces still
// count.
std::size_t last_non_blank(const std::string& label) {
  std::size_t n = label.size();
  while (n > 0 && label[n - 1] == ' ') --n;
  return n;
}

// Rebuilds the pre-assignments and candidate lists from the labels alone and compares them with
// the tables in the model. It needs prepare_data_set to have run, and kSequence as the model's
// sequence.
void check_model(const Model& model) {
  const SpectrumRecord& sp = model.spectrum[0];
  const std::size_t npeak = static_cast<std::size_t>(std::max(sp.npeak, 0));
  const std::size_t stride = static_cast<std::size_t>(peak_stride(sp));
  // These sizes must hold before the loops below index the labels by crosspeak number.
  if (sp.peak_value.size() != npeak * stride || sp.use_limit.size() != npeak ||
      sp.peak_label.size() != npeak) {
    fuzz::violated("crosspeak tables not sized by npeak and nshift");
  }
  for (const std::string& label : sp.peak_label) {
    if (label.size() != 20) fuzz::violated("a label is not 20 characters");
  }

  // Pre-assigned residues: the last number naming residue r wins; its first four digits count.
  std::vector<std::int32_t> pre(kSequence.size(), 0);
  for (std::size_t p = 0; p < npeak; ++p) {
    // The added full stop closes a number that ends the label, since a number is only evaluated at
    // the next character that is not a digit. Without it the 12 in "A12" would be missed.
    std::string work = sp.peak_label[p].substr(0, last_non_blank(sp.peak_label[p])) + ".";
    std::string digits;
    for (char c : work) {
      if (is_digit(c)) {
        digits.push_back(c);
        continue;
      }
      if (digits.empty()) continue;
      // Cutting to four digits also keeps std::stoi within range for a label full of digits.
      // "00123" becomes "0012" and so names residue 12.
      const std::int32_t n = std::stoi(digits.substr(0, 4));
      if (n >= 1 && n <= static_cast<std::int32_t>(kSequence.size())) {
        pre[static_cast<std::size_t>(n - 1)] = static_cast<std::int32_t>(p + 1);
      }
      digits.clear();
    }
  }
  for (std::int32_t r = 1; r <= model.nres; ++r) {
    const std::size_t ri = static_cast<std::size_t>(r - 1);
    if (pre[ri] != 0) {
      // A count of -1 marks a pre-assigned residue, whose first candidate slot then holds the
      // crosspeak's number, counted from 1. Its letter matches are not looked at.
      if (sp.ncand[ri] != -1 || cand(sp, r, 1) != pre[ri]) {
        fuzz::violated("pre-assigned residue not marked with its crosspeak");
      }
      continue;
    }
    std::vector<std::int32_t> want;
    for (std::size_t p = 0; p < npeak; ++p) {
      const std::string& label = sp.peak_label[p];
      for (std::size_t c = 0; c < last_non_blank(label); ++c) {
        // A crosspeak is listed once per matching character, in label order: "AA" on crosspeak 3
        // gives residue 2 the candidates 3, 3.
        if (label[c] == kSequence[ri]) want.push_back(static_cast<std::int32_t>(p + 1));
      }
    }
    // The counts must agree before the entries are compared, because the loop below reads as many
    // candidates as the labels call for.
    if (sp.ncand[ri] != static_cast<std::int32_t>(want.size())) {
      fuzz::violated("candidate count differs from the labels");
    }
    for (std::size_t c = 0; c < want.size(); ++c) {
      if (cand(sp, r, static_cast<std::int32_t>(c + 1)) != want[c]) {
        fuzz::violated("candidate list differs from the labels");
      }
    }
  }
}

// Two steps of a small search, checking the search's bookkeeping, and the result file.
void search_and_write(Model& model) {
  const SpectrumRecord& sp = model.spectrum[0];
  // Without a shift column no connection row is added, and the search runs on the assignments
  // alone.
  if (sp.nshift >= 1) model.connections.rows.push_back({1, 1, 1, 1, 1});
  RunParameters params;
  params.p_empty = 0.4f;
  params.w1i = 1.0f;
  params.w2i = 1.0f;
  params.w3i = 0.5f;
  params.w4i = 0.2f;
  params.nstep = 2;
  params.nattempt = 6;
  params.nrun = 1;
  const SearchSetup setup = make_search_setup(model, params);
  SearchState state;
  RandomStream stream;
  // A fixed seed makes an input repeat the same search, so a failure can be reproduced from the
  // input.
  set_seed(stream, 12345);
  run_search(model, setup, state, stream, params);

  std::int32_t used = 0;
  std::vector<std::int32_t> count(static_cast<std::size_t>(std::max(sp.npeak, 0)), 0);
  for (std::int32_t r = 1; r <= model.nres; ++r) {
    const std::int32_t p = assign(state.a, r, 1);
    // Zero means that the residue has no crosspeak. Other values must lie in range before they
    // index the count table below.
    if (p != 0 && (p < 1 || p > sp.npeak)) fuzz::violated("an assignment outside the crosspeaks");
    if (p != 0) {
      ++used;
      ++count[static_cast<std::size_t>(p - 1)];
    }
  }
  // The search's running totals must equal a fresh count: residues 2 and 9 both on crosspeak 4 add
  // 2 to used and make count[3] equal 2.
  if (used != state.tally.used || count != state.use_count[0]) {
    fuzz::violated("use counts out of step");
  }
  write_result_file(fuzz::screen_sink(), model, state);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("crosspeak");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (fuzz::is_slow_crosspeak_file(bytes)) return -1;  // not added to the corpus

  Model model;
  model.sequence = kSequence;
  model.nres = static_cast<std::int32_t>(kSequence.size());
  model.nspec = 1;
  model.crosspeak_file.push_back(std::string(20, ' '));
  model.spectrum.emplace_back();
  InputChannel in = fuzz::memory_channel(bytes, "file 'p.txt'");
  try {
    model.spectrum[0] = read_crosspeak_file(in);
  } catch (const FatalError& e) {
    const std::string_view what = e.what();
    if (what.find('\n') != std::string_view::npos) fuzz::violated("error report of several lines");
    // The quoted name is the label given to the memory channel above, so the two must be changed
    // together.
    if (what.rfind("xpassign: error reading file 'p.txt' ", 0) != 0) {
      fuzz::violated("unexpected error report: " + std::string(what));
    }
    fuzz::close_memory_channel(in);
    return 0;
  }
  fuzz::close_memory_channel(in);
  prepare_data_set(fuzz::screen_sink(), model, 1);
  // The check comes before the search, so it sees the tables as they were prepared.
  check_model(model);
  search_and_write(model);
  return 0;
}
