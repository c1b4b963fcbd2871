// Crosspeak files: headers, records over lines, labels, counts.
#include "input/crosspeak_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "io/fatal.h"

namespace xpassign {
namespace {

SpectrumRecord read_text(const std::string& content) {
  // One file per test: the tests of this program may run at the same time.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      (std::string("xpassign_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
       "_" + std::to_string(getpid()));
  // A second call in the same test overwrites the file of the first. The temporary stream closes
  // here, so the content is on file before open_input() reads it.
  std::ofstream(path, std::ios::binary) << content;
  InputChannel in = open_input(path.string());
  SpectrumRecord sp = read_crosspeak_file(in);
  close_input(in);
  return sp;
}

// Labels in a record have a fixed width, so expected ones are filled with blanks to match;
// resize() would also cut a longer text.
std::string label(const std::string& text) {
  std::string padded = text;
  padded.resize(label_width, ' ');
  return padded;
}

TEST(CrosspeakFile, RecordOverThreeLinesEqualsOneLine) {
  SpectrumRecord one =
      read_text("2 2\n8.1 120.5 0.03 0.3 1 GA\n7.9 9999 0.03 0.3 2 S extra words\n");
  // Words after the last needed one, on the header line as after a label, are dropped with the
  // rest of their line.
  SpectrumRecord three =
      read_text("2 2 ignored\n8.1 120.5\n0.03 0.3\n1 GA\n7.9 9999\n0.03 0.3\n2 S\n");
  for (const SpectrumRecord* sp : {&one, &three}) {
    EXPECT_EQ(sp->npeak, 2);
    EXPECT_EQ(sp->nshift, 2);
    EXPECT_EQ(sp->peak_value,
              (std::vector<float>{8.1f, 120.5f, 0.03f, 0.3f, 7.9f, 9999.0f, 0.03f, 0.3f}));
    EXPECT_EQ(sp->use_limit, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(sp->peak_label, (std::vector<std::string>{label("GA"), label("S")}));
  }
}

TEST(CrosspeakFile, LabelsAreCutToTwentyAndMayBeQuoted) {
  // With no shifts a record is just its use limit and label.
  SpectrumRecord sp = read_text("2 0\n1 ABCDEFGHIJKLMNOPQRSTUVWXY\n1 'G A'\n");
  EXPECT_EQ(sp.peak_label, (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRST", label("G A")}));
  EXPECT_TRUE(sp.peak_value.empty());
}

TEST(CrosspeakFile, RecordLackingItsLabelTakesTheNextLinesFirstWord) {
  // The first record takes "7.0" as its label and the rest of that line is dropped, so the second
  // record comes from the third line.
  SpectrumRecord sp = read_text("2 1\n8.0 0.1 1\n7.0 0.1 1 A\n6.0 0.1 1 S\n");
  EXPECT_EQ(sp.peak_label, (std::vector<std::string>{label("7.0"), label("S")}));
  EXPECT_EQ(sp.peak_value, (std::vector<float>{8.0f, 0.1f, 6.0f, 0.1f}));
  // Without the extra line the file ends too early.
  EXPECT_THROW(read_text("2 1\n8.0 0.1 1\n7.0 0.1 1 A\n"), FatalError);
}

TEST(CrosspeakFile, NegativeAndZeroCountsGiveEmptyTables) {
  for (const char* content : {"0 5\n", "-3 2\n", "2 -1\n1 G\n1 A\n"}) {
    SpectrumRecord sp = read_text(content);
    EXPECT_TRUE(sp.peak_value.empty()) << content;
  }
  // A negative shift count acts as zero, yet both records are still read for their limits and
  // labels.
  EXPECT_EQ(read_text("2 -1\n1 G\n1 A\n").peak_label.size(), 2u);
}

TEST(CrosspeakFile, HugeCountsInShortFilesEndInEndOfFile) {
  // The first file holds one full record of the 2147483647 announced, the second three of some
  // four billion numbers. The failure must be the end of the file, not a failed allocation sized
  // from the header.
  for (const char* content : {"2147483647 5\n1 2 3 4 5 1 1 1 1 1 1 G\n", "1 2000000000\n1 2 3\n"}) {
    try {
      read_text(content);
      ADD_FAILURE() << content;
    } catch (const FatalError& e) {
      EXPECT_NE(std::string(e.what()).find("Attempt to read past end of file"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace xpassign
