/*
 * Checks the reading of an answer file as the program's own input rules see it, and the editing of
 * its text. read_answers yields the values together with the spans of text they came from, and
 * replace_answers puts new text into such spans while leaving the rest untouched. Failures must
 * name the line and the answer that was expected.
 */
#include "formats/answers.h"

#include <gtest/gtest.h>

#include "io/fatal.h"

namespace xpassign {
namespace {

// The answers after the seed: weights, steps, runs, base name, log name.
const std::string tail = "0.1 5\n0.1 5\n0.1 3\n0.1 3\n10 100\n2\nrslt_\nmisc.txt\n";

struct SeedCase {
  const char* name;
  std::string answers;   // with the seed 42
  std::string replaced;  // with the seed 777 put in its place
};

TEST(Answers, SeedLinesReplacedAndNothingElse) {
  const SeedCase cases[] = {
      {"plain", "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n42\n" + tail,
       "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n777\n" + tail},
      {"blank lines and words around the seed",
       "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n\n  \n 42 is the seed, 5\n" + tail,
       "seq.txt\n2\np1.txt\np2.txt\nconn.txt\n777\n" + tail},
      {"sequence name over lines, quoted, and CR LF endings",
       "\r\n'my seq.txt' rest\r\n2\r\np1.txt\r\np2.txt\r\nconn.txt\r\n42\r\n" + tail,
       "\r\n'my seq.txt' rest\r\n2\r\np1.txt\r\np2.txt\r\nconn.txt\r\n777\r\n" + tail},
      {"repeat count and slash forms", "seq.txt\n1*2\np1.txt\np2.txt\nconn.txt\n1*42 /\n" + tail,
       "seq.txt\n1*2\np1.txt\np2.txt\nconn.txt\n777\n" + tail},
      {"file names of 20 characters with more after them",
       "seq.txt\n2\np1-twenty-chars.txtIGNORED\np2.txt\nconn.txt\n42\n" + tail,
       "seq.txt\n2\np1-twenty-chars.txtIGNORED\np2.txt\nconn.txt\n777\n" + tail},
  };
  for (const SeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Answers a = read_answers("answers.txt", c.answers);
    EXPECT_EQ(a.seed, 42);
    EXPECT_EQ(a.nspec, 2);
    // The seed's span covers more than its digits: blank lines skipped before it and words after
    // it go too, while the line end stays, so '42\r\n' becomes '777\r\n'.
    EXPECT_EQ(replace_answers(a.text, {{a.seed_span, "777"}}), c.replaced);
  }
}

TEST(Answers, NamesAndCountsAsTheProgramReadsThem) {
  const Answers a =
      read_answers("a", "\"my seq.txt\"\n2\n  p1.txt\np1-twenty-chars.txtX\nconn.txt\n0\n" + tail);
  // File names fill a field of 20 characters: shorter ones are padded with blanks, leading blanks
  // count, and a 21st character would be cut. The base name below comes without padding.
  EXPECT_EQ(a.sequence_file, "my seq.txt          ");
  EXPECT_EQ(a.crosspeak_file[0], "  p1.txt            ");
  EXPECT_EQ(a.crosspeak_file[1], "p1-twenty-chars.txtX");
  EXPECT_EQ(a.nstep, 10);
  EXPECT_EQ(a.nattempt, 100);
  EXPECT_EQ(a.nrun, 2);
  EXPECT_EQ(a.base_name, "rslt_");
  EXPECT_EQ(a.misc_name, "misc.txt            ");
  EXPECT_EQ(line_of(a.text, a.misc_span.begin), 14u);
  // Several replacements keep the order of the text; a last line without a line end stays so.
  const std::string text = "a\nb\r\nc";
  // Spans are half-open offsets and may come in any order. {0, 2} covers 'a' and its line feed,
  // which is put back after X; {5, 6} covers only 'c', so Z gets no line end.
  EXPECT_EQ(replace_answers(text, {{{5, 6}, "Z"}, {{0, 2}, "X"}}), "X\nb\r\nZ");
}

TEST(Answers, UnreadableAnswerNamesItsLine) {
  const struct {
    std::string answers;
    std::string message;
  } cases[] = {
      {"seq.txt\n2\np1.txt\np2.txt\nconn.txt\n4x2\n" + tail,
       "answers.txt, line 6: expected the random number seed (answer 7): Illegal character in "
       "numeric input"},
      {"seq.txt\ntwo\n", "answers.txt, line 2: expected the number of spectral data sets"},
      {"seq.txt\n2\np1.txt\n",
       "answers.txt, the end of the file: expected the crosspeak file "
       "name of data set 2 (answer 3): Attempt to read past end of file"},
      {"", "answers.txt, the end of the file: expected the protein sequence file name"},
      {"seq.txt\n2\np1.txt\np2.txt\nconn.txt\n42\n0.1 5\n0.1 5\n0.1 3\n0.1 3\n10 100\n2\nrslt_\n",
       "expected the miscellaneous information file name (answer 15)"},
  };
  for (const auto& c : cases) {
    try {
      read_answers("answers.txt", c.answers);
      ADD_FAILURE() << "no failure for: " << c.answers;
    } catch (const FatalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace xpassign
