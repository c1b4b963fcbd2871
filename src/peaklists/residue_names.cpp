/*
 * Translates between three-letter residue names and one-letter codes by a linear search of one
 * fixed table, ignoring case in both directions.
 */
#include "peaklists/residue_names.h"

#include <array>

#include "peaklists/reader_text.h"

namespace xpassign::peaks {
namespace {

struct ResidueName {
  const char* name;
  char code;
};

// The standard names first: name_of_code takes the first match.
constexpr std::array<ResidueName, 34> kNames{{
    {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"GLN", 'Q'},
    {"GLU", 'E'}, {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'},
    {"MET", 'M'}, {"PHE", 'F'}, {"PRO", 'P'}, {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'},
    {"TYR", 'Y'}, {"VAL", 'V'}, {"HIE", 'H'}, {"HID", 'H'}, {"HIP", 'H'}, {"HSD", 'H'},
    {"HSE", 'H'}, {"HSP", 'H'}, {"CYX", 'C'}, {"CYM", 'C'}, {"ASH", 'D'}, {"GLH", 'E'},
    {"LYN", 'K'}, {"ARN", 'R'}, {"TYM", 'Y'}, {"HYP", 'P'},
}};

}  // namespace

char code_of_name(std::string_view name) {
  std::string upper = to_upper(name);
  for (const ResidueName& r : kNames) {
    if (upper == r.name) return r.code;
  }
  // No entry has the code 0, so this cannot be mistaken for a residue.
  return 0;
}

std::string name_of_code(char code) {
  if (code >= 'a' && code <= 'z') code = static_cast<char>(code - 'a' + 'A');
  for (const ResidueName& r : kNames) {
    // H gives HIS, not HIE, because HIS stands earlier; HIE turned into a code and back therefore
    // comes out as HIS.
    if (r.code == code) return r.name;
  }
  return {};
}

}  // namespace xpassign::peaks
