// The dialogue's answers in their order, numbered as its questions. Error lines, the answers check
// and the companions that read or write answers name an answer by this number; 4 and 5 (the
// residues given in advance, the assignment table) ask nothing.
#pragma once

#include <cstdint>

namespace xpassign {

enum AnswerNumber : std::int32_t {
  kAnswerSequence = 1,       // protein sequence file
  kAnswerDataSets = 2,       // number of spectral data sets
  kAnswerCrosspeakFile = 3,  // one crosspeak file name per data set, all answer 3
  kAnswerConnections = 6,    // connection table file
  kAnswerSeed = 7,           // random number seed
  kAnswerFirstWeight = 8,    // 8 to 11: initial and final w1 .. w4
  kAnswerSteps = 12,         // steps and attempts per step
  kAnswerRuns = 13,          // number of independent runs
  kAnswerBaseName = 14,      // base output filename
  kAnswerRunLog = 15,        // miscellaneous information file
};

}  // namespace xpassign
