/*
 * Reads an answers text with the program's own input routines while noting which bytes each answer
 * took, and writes or edits such texts. read_answers opens the text as a stream and asks for the
 * answers in the dialogue's order; AnswerReader compares the stream position before and after a
 * read to get its span. replace_answers later swaps lines at such spans, which hold only for the
 * text they were measured on.
 */
#include "formats/answers.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "control/answer_numbers.h"
#include "io/fatal.h"
#include "io/free_form_read.h"
#include "model/model.h"

namespace xpassign {

namespace {

std::string numbered(std::int32_t answer) {
  return " (answer " + std::to_string(answer) + ")";
}

// The text of a reading failure without the program's own prefix, channel and place.
std::string failure_text(const FatalError& error) {
  return error.reason.empty() ? error.line : error.reason;
}

struct AnswerReader {
  const std::string& path;
  const std::string& text;
  InputChannel& in;

  // A position that ftell cannot give counts as the end of the text, and the result never exceeds
  // the text's size, so it can serve as an offset.
  std::size_t position() const {
    const long at = std::ftell(in.file);
    return at < 0 ? text.size() : std::min(static_cast<std::size_t>(at), text.size());
  }

  // Runs one read of the answer described by `what` and returns the lines it took.
  Span read(const std::string& what, const std::function<void()>& reading) {
    const std::size_t begin = position();
    try {
      reading();
    } catch (const FatalError& error) {
      const std::size_t at = position();
      const std::string where =
          at == begin ? "the end of the file" : "line " + std::to_string(line_of(text, at - 1));
      throw failure(path + ", " + where + ": expected " + what + ": " + failure_text(error));
    }
    return {begin, position()};
  }
};

}  // namespace

std::size_t line_of(const std::string& text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::size_t>(std::count(
                 text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

Answers read_answers(const std::string& path, const std::string& text) {
  Answers a;
  a.path = path;
  // The stream reads this copy's buffer, so a.text must not change until the stream is closed. An
  // empty text is read from /dev/null, because fmemopen may refuse a size of zero.
  a.text = text;
  // The program's readers take a stream; its position after each read bounds the read's lines.
  std::FILE* file = a.text.empty() ? std::fopen("/dev/null", "r")
                                   : fmemopen(const_cast<char*>(a.text.data()), a.text.size(), "r");
  if (file == nullptr) throw failure("cannot read " + path);
  InputChannel in{file, "file '" + path + "'", true, false};
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};
  AnswerReader reader{path, a.text, in};

  auto free_form = [&in](std::vector<ReadItem> items) {
    return [&in, items] { free_form_read(in, items); };
  };
  a.sequence_file = std::string(name_width, ' ');
  a.sequence_span = reader.read("the protein sequence file name" + numbered(kAnswerSequence),
                                free_form({text_item(a.sequence_file, name_width)}));
  reader.read("the number of spectral data sets" + numbered(kAnswerDataSets),
              free_form({integer_item(a.nspec)}));
  // The count just read decides how many names follow; zero or a negative count reads none.
  for (std::int32_t s = 1; s <= a.nspec; ++s) {
    std::string name;
    a.crosspeak_span.push_back(reader.read(
        "the crosspeak file name of data set " + std::to_string(s) + numbered(kAnswerCrosspeakFile),
        [&] { name = fixed_text_read(in, name_width); }));
    a.crosspeak_file.push_back(name);
  }
  a.connection_span = reader.read("the connection table file name" + numbered(kAnswerConnections),
                                  [&] { a.connection_file = fixed_text_read(in, name_width); });
  a.seed_span = reader.read("the random number seed" + numbered(kAnswerSeed),
                            free_form({integer_item(a.seed)}));
  // The weights are read to check them and to move the stream past their lines; the values are
  // dropped. For k = 1 the pair goes to w[2] and w[3].
  float w[8] = {};
  for (int k = 0; k < 4; ++k) {
    reader.read("the initial and final values of w" + std::to_string(k + 1) +
                    numbered(kAnswerFirstWeight + k),
                free_form({real_item(w[2 * k]), real_item(w[2 * k + 1])}));
  }
  reader.read("the number of steps and attempts per step" + numbered(kAnswerSteps),
              free_form({integer_item(a.nstep), integer_item(a.nattempt)}));
  reader.read("the number of independent runs" + numbered(kAnswerRuns),
              free_form({integer_item(a.nrun)}));
  a.base_span = reader.read("the base output filename" + numbered(kAnswerBaseName),
                            [&] { a.base_name = fixed_text_read(in, 5); });
  a.misc_span = reader.read("the miscellaneous information file name" + numbered(kAnswerRunLog),
                            [&] { a.misc_name = fixed_text_read(in, name_width); });
  return a;
}

// The order must match the reads in read_answers, since an answer is known by its place alone. %g
// writes a weight with up to six significant digits, so 0.25 appears as "0.25".
std::string answers_file_text(const AnswerValues& a) {
  std::string text = a.sequence_file + "\n" + std::to_string(a.crosspeak_files.size()) + "\n";
  for (const std::string& file : a.crosspeak_files) text += file + "\n";
  text += a.connection_file + "\n" + std::to_string(a.seed) + "\n";
  char line[64];
  for (const auto& w : a.weight) {
    std::snprintf(line, sizeof line, "%g %g\n", w[0], w[1]);
    text += line;
  }
  text += std::to_string(a.nstep) + " " + std::to_string(a.nattempt) + "\n";
  text += std::to_string(a.nrun) + "\n" + a.base_name + "\n" + a.misc_name + "\n";
  return text;
}

// Copies the gap before each span, then the new line, then an ending like the one taken out. In
// "a\nb\nc\n", replacing span 2..4 by "X" gives "a\nX\nc\n". Spans must not overlap, because the
// gap length begin - at is unsigned.
std::string replace_answers(const std::string& text, std::vector<Replacement> replacements) {
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& x, const Replacement& y) { return x.span.begin < y.span.begin; });
  std::string out;
  std::size_t at = 0;
  for (const Replacement& r : replacements) {
    out.append(text, at, r.span.begin - at);
    out += r.line;
    const std::string_view taken(text.data() + r.span.begin, r.span.end - r.span.begin);
    if (taken.ends_with("\r\n")) {
      out += "\r\n";
    } else if (taken.ends_with('\n')) {
      out += '\n';
    } else if (r.span.end < text.size()) {
      // The span ended without a newline although text follows; one is added so that the next
      // answer does not run into this line.
      out += '\n';
    }
    at = r.span.end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace xpassign
