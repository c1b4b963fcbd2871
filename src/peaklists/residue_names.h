// The twenty amino-acid residues by one-letter code and three-letter name.
#pragma once

#include <string>
#include <string_view>

namespace xpassign::peaks {

// The upper-case one-letter code of a three-letter name in any case ("gly" -> 'G'), also of the
// usual protonation and disulfide variants (HIE, CYX, ...); 0 for an unknown name.
char code_of_name(std::string_view name);

// "GLY" for 'G' or 'g'; empty for a character that is no residue code.
std::string name_of_code(char code);

}  // namespace xpassign::peaks
