// The candidate lists of the residues, from the crosspeak labels, and the residues that a residue
// number in a label gives a crosspeak in advance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

namespace xpassign {

// The length of a label without its trailing blanks.
std::size_t label_length(const std::string& label);

// The candidate lists of every residue in data set s (1-based), from the crosspeak labels.
void build_candidate_lists(Model& model, std::int32_t s);

// Residue r given crosspeak p in advance.
struct PreAssigned {
  std::int32_t r = 0;
  std::int32_t p = 0;
};

// A run of digits in a label: its digits, and the residue it names, the value of its first four.
struct LabelNumber {
  std::string digits;
  std::int32_t value = 0;
};

// Every run of digits in the label (without its trailing blanks), from left to right.
std::vector<LabelNumber> label_numbers(const std::string& label);

// Every residue number (its first four digits) in the labels of data set s that names a residue
// 1..nres, in label order; a later one for the same residue overrides an earlier one when marked.
std::vector<PreAssigned> find_pre_assigned(const Model& model, std::int32_t s);

}  // namespace xpassign
