// The layout of result lines is read from the lines themselves; these cases pin down which
// layout wins when several give the same line length, and where faults are reported.
#include "formats/result_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "io/fatal.h"

namespace xpassign {
namespace {

std::string peak(int p) {
  char field[16];
  std::snprintf(field, sizeof field, "%4d", p);
  return field;
}

std::string value(double v) {
  char field[16];
  std::snprintf(field, sizeof field, "%8.1f", v);
  return field;
}

const std::string kStars = "********";

TEST(ResultLineFields, AcceptedAndRefused) {
  struct Case {
    std::string line;  // one data set of one value
    bool fits;
  };
  const Case cases[] = {
      {" M   1  12     8.2", true},  {" M   1 -12    -0.0", true},
      {" M   1****  9999.0", true},  {" M   1   0********", true},
      {" M   1   3     nan", true},  {" M   1   3    -nan", true},
      {" M   1   3    -inf", true},  {" M   1   3     Inf", true},
      {" &  12   3     8.2", true},   // a code may be any character
      {"MM   1   3     8.2", false},  // the code field starts with a blank
      {" M  x1   3     8.2", false},  // residue number
      {" M   1         8.2", false},  // blank crosspeak field
      {" M   1 1 2     8.2", false},  // blank inside a number
      {" M   1 +12     8.2", false},  // no plus sign in integers
      {" M   1  12    8.25", false},  // two decimals
      {" M   1  12    8.2 ", false},  // not right-justified
      {" M   1  12      .2", false},  // no digit before the point
      {" M   1  12        ", false},  // blank value
      {" M   1  12    nan ", false}, {" M   1  12  --8.20", false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.line.size(), 18u) << c.line;
    EXPECT_EQ(field_fault(c.line, {1, 1}).empty(), c.fits) << "'" << c.line << "'";
  }
}

TEST(ResultLayout, InferredFromAllLinesOfAllFiles) {
  const std::string four = peak(3) + value(8.2) + value(120.5) + value(55.1) + value(174.0);
  const std::string star_four = "****" + kStars + kStars + kStars + kStars;
  const std::string three_one = peak(3) + value(8.2) + peak(0) + value(0.0) + peak(-7) + value(7.9);
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> files;
    std::optional<int> sets;
    int nspec;
    int nvalue;
    const char* error;  // a part of the message, or nullptr
  };
  const Case cases[] = {
      {"1 x 4 beside 3 x 1", {{" M   1" + four}, {" M   1" + four}}, {}, 1, 4, nullptr},
      {"3 x 1 beside 1 x 4", {{" M   1" + three_one}, {" M   1" + three_one}}, {}, 3, 1, nullptr},
      {"3 x 0 beside 1 x 1", {{" M   1   3   0  12"}, {" M   1   3   0  12"}}, {}, 3, 0, nullptr},
      {"1 x 1 beside 3 x 0", {{" M   1   3     8.2"}, {" M   1   3     8.2"}}, {}, 1, 1, nullptr},
      {"no data sets", {{" M   1", " Q   2"}, {" M   1", " Q   2"}}, {}, 0, 0, nullptr},
      {"asterisks only", {{" M   1" + star_four}, {" M   1" + star_four}}, {}, 0, 0, "--sets N"},
      {"asterisks, --sets 1", {{" M   1" + star_four}, {" M   1" + star_four}}, 1, 1, 4, nullptr},
      {"asterisks, --sets 3", {{" M   1" + star_four}, {" M   1" + star_four}}, 3, 3, 1, nullptr},
      {"a later file settles it", {{" M   1" + star_four}, {" M   1" + four}}, {}, 1, 4, nullptr},
      {"first file empty", {{}, {" M   1" + four}}, {}, 0, 0, "run1: the file is empty"},
      {"--sets that does not fit",
       {{" M   1" + four}, {" M   1" + four}},
       2,
       0,
       0,
       "a line of 42 characters does not fit 2 data sets"},
      {"no layout has the length",
       {{" M   1" + four + " "}, {" M   1" + four + " "}},
       {},
       0,
       0,
       "a line of 43 characters fits no layout"},
  };
  for (const Case& c : cases) {
    std::vector<ResultText> files;
    for (std::size_t f = 0; f < c.files.size(); ++f) {
      std::string text;
      for (const std::string& line : c.files[f]) text += line + "\r\n";
      files.push_back({"run" + std::to_string(f + 1), text});
    }
    try {
      const ResultLayout layout = infer_layout(files, c.sets);
      EXPECT_EQ(c.error, nullptr) << c.what;
      EXPECT_EQ(layout.nspec, c.nspec) << c.what;
      EXPECT_EQ(layout.nvalue, c.nvalue) << c.what;
    } catch (const FatalError& e) {
      ASSERT_NE(c.error, nullptr) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

// A fault is told under the layout that fits everything before it (not as a fault of another
// layout of the same length), at the first faulty line in file order.
TEST(ResultRuns, FaultsToldWhereTheyStand) {
  const std::string four =
      " M   1" + peak(3) + value(8.2) + value(120.5) + value(55.1) + value(174.0);
  const std::string three =
      " M   1" + peak(3) + value(8.2) + peak(0) + value(0.0) + peak(-7) + value(7.9);
  const std::string spare =
      " Z 999" + peak(3) + value(8.2) + value(120.5) + value(55.1) + value(174.0);
  std::string four_bad = four, three_bad = three;
  four_bad.replace(26, 8, "   55.12");
  three_bad.replace(34, 8, "    7.90");
  struct Case {
    std::string a, b;  // the two files
    const char* error;
  };
  const Case cases[] = {
      {four, four + four_bad,
       "b line 2: columns 27-34: value field '   55.12' of data set 1 is not a real with one "
       "decimal"},
      {three, three + three_bad,
       "b line 2: columns 35-42: value field '    7.90' of data set 3 is not a real with one "
       "decimal"},
      {four + spare + four, four, "a line 3: a residue line after the spare-crosspeak lines"},
  };
  for (const Case& c : cases) {
    auto lines = [](const std::string& text) {
      std::string out;
      for (std::size_t at = 0; at < text.size(); at += 42) out += text.substr(at, 42) + "\r\n";
      return out;
    };
    const ResultText files[] = {{"a", lines(c.a)}, {"b", lines(c.b)}};
    try {
      read_runs(files, std::nullopt);
      ADD_FAILURE() << "no fault reported: " << c.error;
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(ResultLines, LineEndsAndLastLine) {
  const auto lines = split_lines("a\r\nb\nc\r\r\nd");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2], "c\r");  // only the carriage return before the line feed belongs to it
  EXPECT_EQ(lines[3], "d");
  EXPECT_TRUE(split_lines("").empty());
  EXPECT_EQ(split_lines("\r\n").size(), 1u);  // one empty line, which no layout fits
}

}  // namespace
}  // namespace xpassign
