#include "model/candidates.h"

#include <array>

#include "io/text.h"

namespace xpassign {

std::size_t label_length(const std::string& label) {
  std::size_t n = label.size();
  while (n > 0 && label[n - 1] == ' ') --n;
  return n;
}

void build_candidate_lists(Model& model, std::int32_t s) {
  SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
  // Every residue with the same code has the same list: crosspeaks in ascending order, each once
  // for every character of its label that equals the code.
  std::array<bool, 256> in_sequence{};
  for (char code : model.sequence) in_sequence[static_cast<unsigned char>(code)] = true;
  std::array<std::vector<std::int32_t>, 256> lists;
  for (std::int32_t p = 1; p <= sp.npeak; ++p) {
    const std::string& label = sp.peak_label[static_cast<std::size_t>(p - 1)];
    const std::size_t length = label_length(label);
    for (std::size_t m = 0; m < length; ++m) {
      unsigned char code = static_cast<unsigned char>(label[m]);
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

std::vector<LabelNumber> label_numbers(const std::string& label) {
  std::vector<LabelNumber> numbers;
  const std::size_t length = label_length(label);
  LabelNumber number;
  // Position length stands for the closing character after the label: it ends a final number.
  for (std::size_t m = 0; m <= length; ++m) {
    const char c = m < length ? label[m] : '.';
    if (is_digit(c)) {
      if (number.digits.size() < 4) number.value = number.value * 10 + (c - '0');
      number.digits.push_back(c);
      continue;
    }
    if (number.digits.empty()) continue;
    numbers.push_back(number);
    number = LabelNumber{};
  }
  return numbers;
}

std::vector<PreAssigned> find_pre_assigned(const Model& model, std::int32_t s) {
  std::vector<PreAssigned> found;
  const SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
  for (std::int32_t p = 1; p <= sp.npeak; ++p) {
    for (const LabelNumber& number :
         label_numbers(sp.peak_label[static_cast<std::size_t>(p - 1)])) {
      // A number that reads as 0 names no residue and is dropped like one above nres.
      if (number.value >= 1 && number.value <= model.nres) found.push_back({number.value, p});
    }
  }
  return found;
}

}  // namespace xpassign
