// The program with the literal search: every draw by its formula, every connection row walked
// with fresh tallies on every attempt, e^dE evaluated on every attempt, no tables or maps. The
// reference that the program's speed is measured against (bench/literal_ratio.py) and the proof
// that the fast search changes no byte: both must write the same files, screen and status
// (its error lines carry the program's name for that).
#include "cli/program_main.h"
#include "control/dialogue.h"

int main() {
  const xpassign::Program program{"xpassign", 255, "", "Out of memory"};
  return xpassign::guarded_main(program,
                                [] { return xpassign::program_main(xpassign::Scorer::plain); });
}
