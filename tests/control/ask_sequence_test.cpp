// The sequence question: which characters of the file are codes, and the screen line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "control/dialogue.h"
#include "io/fatal.h"
#include "io/memory_screen.h"

namespace xpassign {
namespace {

// Writes a sequence file, answers the question with its path from a stream in memory, and compares
// the whole screen with the prompt and one result line. That line holds the number of codes and
// then the codes run together. Blanks, tabs, line ends and commas separate codes, and a slash
// drops the rest of its line. The last test goes one code past the limit of 500 and expects a
// FatalError instead.
struct SequenceCase {
  const char* name;
  std::string file;
  std::string screen_line;
};

class SequenceFile : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceFile, CodesAndScreenLine) {
  const SequenceCase& c = GetParam();
  // Only the first eight characters of a case name reach the file name, as in "sq_spread_o.txt",
  // so new cases should differ within those eight.
  std::filesystem::path path = "sq_" + std::string(c.name).substr(0, 8) + ".txt";  // 20 at most
  // The unnamed stream is closed at the end of this statement, so the file is complete before it
  // is read.
  std::ofstream(path, std::ios::binary) << c.file;
  std::string answer = path.string() + "\n";
  // The stream reads straight from the buffer of `answer`, which must stay alive and unchanged
  // until the channel is closed.
  InputChannel answers{fmemopen(answer.data(), answer.size(), "r"), "standard input", true};
  testing::MemoryScreen screen;
  Dialogue d{answers, screen.channel, {}, {}, {}};
  ask_sequence(d);
  close_input(answers);
  EXPECT_EQ(screen.text(),
            " enter protein sequence file (1-letter codes, OK with spaces and returns):\r\n" +
                c.screen_line + "\r\n");
  EXPECT_EQ(d.model.nres, static_cast<std::int32_t>(d.model.sequence.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceFile,
    ::testing::Values(SequenceCase{"empty", "", "   0"},
                      SequenceCase{"blank_lines_only", "\n   \n\t\n", "   0"},
                      SequenceCase{"spread_over_lines", "MQIF VKT\n\n   LTG,K\r\nT\tI",
                                   "   13 MQIFVKTLTGKTI"},
                      SequenceCase{"commas_as_separators", "a,b,c\n", "   3 abc"},
                      SequenceCase{"slash_ends_its_line", "AC/ comment GG\nD\n", "   3 ACD"},
                      SequenceCase{"quotes_and_digits_are_codes", "'A'*1\n", "   5 'A'*1"},
                      SequenceCase{"exactly_500", std::string(500, 'G') + "\n",
                                   "   500 " + std::string(500, 'G')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SequenceFile, MoreThan500CodesStops) {
  std::filesystem::path path = "seq_501.txt";
  // The 300 and 201 codes stand on separate lines, so the limit is tested on the total and not on
  // one line.
  std::ofstream(path, std::ios::binary) << std::string(300, 'A') << "\n" << std::string(201, 'G');
  std::string answer = path.string() + "\n";
  InputChannel answers{fmemopen(answer.data(), answer.size(), "r"), "standard input", true};
  testing::MemoryScreen screen;
  Dialogue d{answers, screen.channel, {}, {}, {}};
  try {
    ask_sequence(d);
    ADD_FAILURE();
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("more than 500 residue codes"), std::string::npos);
  }
  close_input(answers);
}

}  // namespace
}  // namespace xpassign
