/*
 * Words the closing summary of a job from its consensus, the export's counts and the job's facts.
 * summary_text gives the counts, the expected share of right residues and the files written, and
 * stops there when the result is strong; a weak one gets advice with commands to try. The expected
 * share is the mean confidence of the placed residues and also helps decide what is weak.
 */
#include "assign/summary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ensemble/child_process.h"

namespace xpassign::assign_job {

namespace {

// The word as is when the shell takes it so, else quoted.
std::string shell_word(const std::string& word) {
  // An empty word is quoted, as it would vanish from the command otherwise. The test for '\0' is
  // needed because strchr also finds the string's terminator.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           (c != '\0' && std::strchr("_./+-,:@%=", c) != nullptr);
  });
  return plain ? word : shell_quote(word);
}

// The cells lie row by row, nspec to a residue: with nspec 4, residue 2 has cells 8 to 11. Peak 0
// marks an empty cell.
bool placed(const Consensus& c, int i) {
  for (int k = 0; k < c.nspec; ++k)
    if (c.cell[static_cast<std::size_t>(i * c.nspec + k)].peak != 0) return true;
  return false;
}

std::string percent(double share) {
  char text[16];
  // Halves go up: 0.125 gives 13%, where "%.0f" alone would round 12.5 to the even 12.
  std::snprintf(text, sizeof text, "%.0f%%", std::floor(share * 100 + 0.5));
  return text;
}

}  // namespace

double expected_right(const Consensus& consensus) {
  double sum = 0;
  int n = 0;
  for (int i = 0; i < consensus.nres; ++i) {
    if (!placed(consensus, i)) continue;
    sum += confidence(consensus, i);
    ++n;
  }
  // Residues without a spin system count neither in the sum nor in n; with none placed the result
  // is 0, not a division by zero.
  return n > 0 ? sum / n : 0.0;
}

std::string summary_text(const Consensus& consensus, double min_freq, const ExportSummary& s,
                         const JobFacts& job) {
  const std::string& out = job.out;
  const double right = expected_right(consensus);
  std::string text = "\nassigned: " + std::to_string(s.placed) + " of " +
                     std::to_string(s.residues) +
                     " residues hold a spin system in the consensus of " +
                     std::to_string(consensus.nrun) + " runs; " + std::to_string(s.strong) +
                     " strong (given by at least " + percent(min_freq) + " of the runs)\n";
  text += "expected right: about " + percent(right) +
          " of the assigned residues (their mean confidence)\n";
  text += "written: " + out + "/assigned/ (" + std::to_string(s.shifts) + " shifts of " +
          std::to_string(s.exported) + " residues), " + out + "/report.html, " + out +
          "/consensus.txt\n";
  if (s.shifts == 0)
    text += "the shift lists of " + out +
            "/assigned have no rows (empty loops): no residue is "
            "strong\n";
  // Whole numbers compare strong / placed with 4/5: 79 of 100 is weak (395 < 400), 80 is not. No
  // placed residue is tested apart, since 0 < 0 is false.
  const bool weak = s.placed == 0 || s.strong * 5 < s.placed * 4 || right < 0.8;
  if (!weak) return text;
  text += "the result is weak; what to try:\n";
  text += "  - look at " + out +
          "/report.html: the strips show which links between residues do not hold\n";
  text += "  - read " + out +
          "/prepared/report.txt: missing experiments (without a CB experiment the links are "
          "ambiguous), tolerances, peaks near no root";
  // The line above is still open; it ends here, or goes on with at most three of the warnings.
  if (job.warnings.empty()) {
    text += "\n";
  } else {
    text += "; its " + std::to_string(job.warnings.size()) + " warning" +
            (job.warnings.size() == 1 ? "" : "s") + " begin:\n";
    for (std::size_t k = 0; k < std::min<std::size_t>(job.warnings.size(), 3); ++k)
      text += "      " + job.warnings[k] + "\n";
  }
  text += "  - longer runs: the same command in a new folder with --attempts " +
          std::to_string(2 * std::max(job.attempts, 1)) +
          " (twice this job's attempts per step), or more runs with --runs N\n";
  // A command to paste into a shell: a folder name with blanks, quotes or < & stays one word.
  const std::string q = shell_word(out);
  // The text after q joins the quoted folder as one shell word, and job.results stays unquoted so
  // that the shell expands its "*".
  text += "  - every consensus assignment, strong or not: xpassign-consensus --prepared " + q +
          "/prepared --export " + q + "/assigned-all --all " + q + "/" + job.results + "\n";
  return text;
}

}  // namespace xpassign::assign_job
