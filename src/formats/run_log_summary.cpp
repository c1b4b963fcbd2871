/*
 * Picks the summaries of finished runs out of the run log with a small state machine. A file line
 * starts a summary, and the counts line and the score line must follow it directly, in that order.
 * A summary is added to the result only once its score has been read.
 */
#include "formats/run_log_summary.h"

#include <charconv>

#include "peaklists/reader_text.h"

namespace xpassign {

namespace {

constexpr std::string_view kFileTag = "output file:";
constexpr std::string_view kCountsTag = "final good,bad,edge,used:";
constexpr std::string_view kScoreTag = "final score:";

// The rest of the line after its tag (blanks before the tag allowed), or false.
bool after_tag(std::string_view line, std::string_view tag, std::string_view& rest) {
  const std::size_t start = line.find_first_not_of(' ');
  // substr stops at the end of the line, so a line shorter than the tag simply compares unequal.
  if (start == std::string_view::npos || line.substr(start, tag.size()) != tag) return false;
  rest = line.substr(start + tag.size());
  return true;
}

template <typename T>
bool number(std::string_view word, T& value) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be used up: "12x" converts to 12 but is refused.
  return error == std::errc() && end == word.data() + word.size();
}

bool read_counts(std::string_view rest, Tally& tally) {
  const std::vector<std::string_view> words = peaks::split_words(rest);
  return words.size() == 4 && number(words[0], tally.good) && number(words[1], tally.bad) &&
         number(words[2], tally.edge) && number(words[3], tally.used);
}

}  // namespace

std::vector<RunSummary> read_run_summaries(std::string_view run_log) {
  std::vector<RunSummary> out;
  peaks::LineCursor cursor{run_log};
  std::string_view line, rest;
  RunSummary run;
  int seen = 0;  // lines of the summary in progress
  while (cursor.next(line)) {
    if (after_tag(line, kFileTag, rest)) {
      // Allowed in any state, so a new file line replaces an unfinished summary, including counts
      // that were only partly read.
      run = RunSummary{std::string(peaks::trim(rest)), {}, 0};
      seen = 1;
    } else if (seen == 1 && after_tag(line, kCountsTag, rest) && read_counts(rest, run.tally)) {
      seen = 2;
    } else if (seen == 2 && after_tag(line, kScoreTag, rest)) {
      const std::vector<std::string_view> words = peaks::split_words(rest);
      if (words.size() == 1 && peaks::parse_number(words[0], run.score)) out.push_back(run);
      seen = 0;
    } else {
      // Any other line in between, or counts that do not parse, abandons the summary; the next
      // file line starts afresh.
      seen = 0;
    }
  }
  return out;
}

}  // namespace xpassign
