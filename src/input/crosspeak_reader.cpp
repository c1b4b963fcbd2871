#include "input/crosspeak_reader.h"

#include <array>
#include <cstdio>

#include "control/fatal.h"

namespace xpassign {

namespace {
// Far beyond any spectrum (a hundred thousand crosspeaks of eighty values each), and small
// enough that the tables stay in memory.
constexpr std::size_t max_peak_values = std::size_t{1} << 24;
}  // namespace

std::size_t label_length(const std::string& label) {
  std::size_t n = label.size();
  while (n > 0 && label[n - 1] == ' ') --n;
  return n;
}

void read_crosspeak_file(InputChannel& file, SpectrumRecord& sp) {
  ReadItem header[2] = {integer_item(sp.npeak), integer_item(sp.nshift)};
  free_form_read(file, header);
  const std::int64_t stride = peak_stride(sp);
  // The tables grow with the records actually read, so a count the file cannot back ends in the
  // end-of-file failure rather than in a huge allocation.
  for (std::int32_t p = 1; p <= sp.npeak; ++p) {
    FreeFormRead read = begin_free_form_read(file);
    for (std::int64_t j = 0; j < stride; ++j) {
      // A slash or a repeat count gives a record all its values from a few characters; a count
      // of value columns in the billions would then fill the memory.
      if (sp.peak_value.size() == max_peak_values) {
        fatal("reading", file.label, "more than 16777216 values in one crosspeak file");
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
    sp.use_count.push_back(0);
    sp.peak_label.push_back(std::move(label));
  }
}

void read_crosspeak_files(InputChannel& answers, OutputChannel& screen, Model& model) {
  write_text_record(screen, "enter number of spectral data sets (>1):");
  std::fflush(screen.file);
  ReadItem count = integer_item(model.nspec);
  free_form_read(answers, {&count, 1});

  for (std::int32_t k = 1; k <= model.nspec; ++k) {
    FreeFormRecord prompt;
    add_text(prompt, "enter");
    add_integer(prompt, model.nspec);
    add_text(prompt, "crosspeak files; filename");
    add_integer(prompt, k);
    write_record(screen, prompt);
    std::fflush(screen.file);
    model.crosspeak_file.push_back(fixed_text_read(answers, name_width));

    InputChannel file = open_input(model.crosspeak_file.back());
    InputCloser closer{file};
    model.spectrum.emplace_back();
    read_crosspeak_file(file, model.spectrum.back());
  }
}

void build_candidate_lists(Model& model, std::int32_t k) {
  SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(k - 1)];
  // Every residue with the same code has the same list: crosspeaks in ascending order, each once
  // for every character of its label that equals the code.
  std::array<bool, 256> in_sequence{};
  for (char c : model.sequence) in_sequence[static_cast<unsigned char>(c)] = true;
  std::array<std::vector<std::int32_t>, 256> lists;
  for (std::int32_t p = 1; p <= sp.npeak; ++p) {
    const std::string& label = sp.peak_label[static_cast<std::size_t>(p - 1)];
    const std::size_t length = label_length(label);
    for (std::size_t c = 0; c < length; ++c) {
      unsigned char code = static_cast<unsigned char>(label[c]);
      if (in_sequence[code]) lists[code].push_back(p);
    }
  }
  std::array<std::int64_t, 256> list_start{};
  sp.cand.clear();
  for (std::size_t code = 0; code < lists.size(); ++code) {
    list_start[code] = static_cast<std::int64_t>(sp.cand.size());
    sp.cand.insert(sp.cand.end(), lists[code].begin(), lists[code].end());
  }
  // One slot per residue for a crosspeak given in advance (see mark_pre_assigned).
  sp.cand.resize(sp.cand.size() + static_cast<std::size_t>(model.nres), 0);
  sp.ncand.assign(static_cast<std::size_t>(model.nres), 0);
  sp.cand_start.assign(static_cast<std::size_t>(model.nres), 0);
  for (std::int32_t r = 1; r <= model.nres; ++r) {
    unsigned char code =
        static_cast<unsigned char>(model.sequence[static_cast<std::size_t>(r - 1)]);
    sp.cand_start[static_cast<std::size_t>(r - 1)] = list_start[code];
    sp.ncand[static_cast<std::size_t>(r - 1)] = static_cast<std::int32_t>(lists[code].size());
  }
}

}  // namespace xpassign
