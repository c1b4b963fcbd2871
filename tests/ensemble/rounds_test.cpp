#include "ensemble/rounds.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "formats/crosspeak_file.h"
#include "io/fatal.h"
#include "tiny_case.h"

namespace xpassign {
namespace {

std::string label20(std::string text) {
  text.resize(20, ' ');
  return text;
}

TEST(Rounds, PinLabel) {
  const struct {
    const char* label;
    std::int32_t r;
    const char* sequence;
    const char* pinned;  // nullptr: no room
  } cases[] = {
      {"G", 12, "GAG", "G12"},
      {"", 7, "GAG", "7"},
      {"A5", 7, "AG", "A5.7"},                           // a separator keeps the numbers apart
      {"A5", 7, "A.G", "A5-7"},                          // one that is no residue code
      {"ADEFGIKLNQSTVWY12345", 3, "ADG", "ADG12345.3"},  // idle letters make room
      {"A 1 * 2 xxxxxxxxxxxx", 9, "A", "A1.2.9"},        // numbers stay apart
      {"ADEFGHIKLMNQRSTVWY", 123, "ADEFGHIKLMNQRSTVWY", nullptr},
      {"ADEFGHIKLMNQRSTVW", 123, "ADEFGHIKLMNQRSTVWY", "ADEFGHIKLMNQRSTVW123"},
  };
  for (const auto& c : cases) {
    std::string label = label20(c.label);
    const bool done = pin_label(label, c.r, c.sequence);
    EXPECT_EQ(done, c.pinned != nullptr) << c.label;
    EXPECT_EQ(label, label20(c.pinned != nullptr ? c.pinned : c.label)) << c.label;
  }
}

TEST(Rounds, CrosspeakFileTextReadsBackToTheSameRecord) {
  const auto dir = testing::scratch_folder("rounds_crosspeak_text");
  // Values that a careless writer would change: many digits, -0, infinities, NaN, exponents;
  // labels with blanks, quotes and a repeat count in the file.
  testing::write_file(dir / "in.txt",
                      "3 2\n"
                      "0.1 -0 1e-45 3.4028235e38 1 \"G'\"\"x 1\"\n"
                      "-inf nan 123.456789 9999.0\n 2 'A B    '\n"
                      "2*1.5 2*7 3 GASKLV\n");
  const SpectrumRecord original = read_crosspeaks_at(dir / "in.txt");
  testing::write_file(dir / "out.txt", crosspeak_file_text(original));
  const SpectrumRecord again = read_crosspeaks_at(dir / "out.txt");
  EXPECT_EQ(again.npeak, 3);
  EXPECT_EQ(again.use_limit, original.use_limit);
  EXPECT_EQ(again.peak_label, original.peak_label);
  ASSERT_EQ(again.peak_value.size(), original.peak_value.size());
  for (std::size_t i = 0; i < again.peak_value.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(again.peak_value[i]),
              std::bit_cast<std::uint32_t>(original.peak_value[i]))
        << "value " << i;
  }
}

TEST(Rounds, StrongCellsFromResultFiles) {
  const auto dir = testing::scratch_folder("rounds_strong");
  // Two residues, two data sets of one value: per line 6 + 2 x (4 + 8) characters.
  auto result = [&](const std::string& name, int a1, int a2, int b1, int b2) {
    char text[200];
    std::snprintf(text, sizeof text,
                  " G   1%4d     1.0%4d     1.0\r\n A   2%4d     1.0%4d     1.0\r\n"
                  " Z 999   3     1.0   0     0.0\r\n",
                  a1, a2, b1, b2);
    testing::write_file(dir / name, text);
    return dir / name;
  };
  // Residue 1, set 1: 3 in 5; set 2: 4 in 5 with a conflict mark. Residue 2, set 1: 0 most
  // often; set 2: 4 in 5, exactly the threshold.
  const std::vector<std::filesystem::path> files = {
      result("r1", 5, 2, 0, 1), result("r2", 5, 2, 0, 1), result("r3", 5, -2, 0, 1),
      result("r4", 6, 2, 3, 1), result("r5", 6, 9, 3, 4)};
  const std::vector<StrongCell> strong = strong_cells(files, 2, 2, 1);
  ASSERT_EQ(strong.size(), 2u);
  EXPECT_EQ(strong[0].r, 1);
  EXPECT_EQ(strong[0].s, 2);
  EXPECT_EQ(strong[0].p, 2);
  EXPECT_EQ(strong[1].r, 2);
  EXPECT_EQ(strong[1].s, 2);
  EXPECT_EQ(strong[1].p, 1);
  const std::vector<std::filesystem::path> four(files.begin(), files.begin() + 4);
  EXPECT_EQ(strong_cells(four, 2, 2, 1).size(), 2u);  // residue 1, set 1: 3 in 4 is below 4 in 5

  testing::write_file(dir / "short", " G   1   5     1.0\r\n");
  try {
    strong_cells({dir / "short"}, 2, 2, 1);
    ADD_FAILURE() << "accepted a line of the wrong layout";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "short line 1: a line of 18 characters does not fit 2 data sets"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace xpassign
