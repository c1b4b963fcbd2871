// Peak tables with a header row: separators, column names, quoted fields, skipped and bad rows.
#include "peaklists/table_reader.h"

#include <gtest/gtest.h>

#include "expect_input_error.h"

namespace xpassign::peaks {
namespace {

// Feeds small tables to read_table and checks the PeakList it returns: the nucleus of each
// position column, the position texts, heights, row numbers and source lines. The experiment
// passed in sets how many positions a header must supply, three for an HNCA and two for an HSQC.
// Rows that cannot give a peak either lead to a warning or fail with the line named.
TEST(TableReader, SeparatorsAndColumnNames) {
  using enum Nucleus;
  struct Case {
    const char* name;
    const char* text;
    std::vector<Nucleus> nuclei;
    std::vector<std::string> first;  // the first peak's position texts
    // NAN stands for a table without a height column; a Volume column does not fill the height.
    double height;
  };
  // Nuclei follow the order of the columns, so "N HN CB" gives N, H, C. Units and isotope numbers
  // in a name are ignored, and a separator inside quotes, as in "p;1", does not split the field.
  const Case cases[] = {
      {"csv",
       "id,H,N,CA,height\n7,8.25,120.5,55.1,1e5\n",
       {H, N, C},
       {"8.25", "120.5", "55.1"},
       1e5},
      {"tsv_units",
       "H (ppm)\t15N_ppm\tC_ppm\tIntensity\n8.2\t119\t176.1\t-3\n",
       {H, N, C},
       {"8.2", "119", "176.1"},
       -3},
      {"blanks_order_kept",
       "  N  HN  CB  Volume\n 119 8.2 30.1 5\n",
       {N, H, C},
       {"119", "8.2", "30.1"},
       NAN},
      {"semicolons_quotes",
       "\"Peak\";\"1H\";\"N\";\"13C\";\"Note\"\n\"p;1\";8.1;117;44;\"a \"\"b\"\"\"\n",
       {H, N, C},
       {"8.1", "117", "44"},
       NAN},
      {"extra_columns_ignored",
       "#,HN,N,C,Data Height,assignment\n3,8,110,45,2,G12\n",
       {H, N, C},
       {"8", "110", "45"},
       2},
  };
  for (const Case& c : cases) {
    PeakList list = read_table(c.text, "t", Experiment::Hnca);
    EXPECT_EQ(list.nucleus, c.nuclei) << c.name;
    ASSERT_EQ(list.peaks.size(), 1u) << c.name;
    const Peak& p = list.peaks[0];
    EXPECT_EQ(p.position_text, c.first) << c.name;
    EXPECT_EQ(p.id, "1") << c.name << ": the row number, not the table's id";
    EXPECT_EQ(p.line, 2) << c.name;
    // NAN equals nothing, itself included, so a missing height needs its own check.
    if (std::isnan(c.height)) {
      EXPECT_TRUE(std::isnan(p.height)) << c.name;
    } else {
      EXPECT_DOUBLE_EQ(p.height, c.height) << c.name;
    }
  }
}

TEST(TableReader, ByteOrderMarkCommentLinesAndDecimalCommas) {
  PeakList list =
      read_table("\xef\xbb\xbf# exported 2024-01-01\n#,H;N\nH;N;CA;Height\n8,25;120,5;55,1;1,5\n",
                 "t.csv", Experiment::Hnca);
  ASSERT_EQ(list.peaks.size(), 1u);
  EXPECT_EQ(list.line, 3);
  EXPECT_EQ(list.peaks[0].line, 4);
  // With semicolons between fields a comma is a decimal sign, and the stored text has a point:
  // "8,25" becomes "8.25".
  EXPECT_EQ(list.peaks[0].position_text, (std::vector<std::string>{"8.25", "120.5", "55.1"}));
  EXPECT_DOUBLE_EQ(list.peaks[0].height, 1.5);
}

TEST(TableReader, NumberedColumnsGetTheirNucleiFromTheValues) {
  PeakList list = read_table(
      "#,Pid,Position F1,Position F2,Position F3,Height\n"
      "1,PK:hnca.1.1,120.5,8.25,55.1,1e5\n2,PK:hnca.1.2,118.0,7.9,60.2,2e5\n",
      "ccpn.csv", Experiment::Hnca);
  // F1, F2 and F3 name no nucleus, so the values decide: 120.5 and 118.0 give N, 8.25 and 7.9 give
  // H, 55.1 and 60.2 give C.
  EXPECT_EQ(list.nucleus, (std::vector<Nucleus>{Nucleus::N, Nucleus::H, Nucleus::C}));
  ASSERT_EQ(list.peaks.size(), 2u);
  EXPECT_EQ(list.peaks[1].id, "2");
  EXPECT_EQ(list.peaks[1].position_text, (std::vector<std::string>{"118.0", "7.9", "60.2"}));
  EXPECT_TRUE(list.warnings.empty());
}

TEST(TableReader, EmptyPositionSkipsThePeakWithAWarning) {
  PeakList list = read_table("H,N\n8.1,120\n\n8.2,\n8.3,121\n", "h.csv", Experiment::Hsqc);
  ASSERT_EQ(list.peaks.size(), 2u);
  EXPECT_EQ(list.peaks[1].row, 3);
  EXPECT_EQ(list.peaks[1].id, "3");
  ASSERT_EQ(list.warnings.size(), 1u);
  EXPECT_EQ(list.warnings[0].line, 4);
}

TEST(TableReader, MalformedTablesNameTheLine) {
  const testing::BadList cases[] = {
      {"\n\n", Experiment::Hsqc, 0, "empty"},
      {"x,y,z\n1,2,3\n", Experiment::Hnca, 1, "naming the H and N columns"},
      {"H,N,CA,CB\n", Experiment::Hncacb, 1, "two columns of one nucleus: 'CA' and 'CB'"},
      {"H,N\n", Experiment::Hnca, 1, "3 positions (H, N, C)"},
      {"H,N,C\n8,120,50\n8,abc,50\n", Experiment::Hnca, 3, "the position in 'N' must be a number"},
      {"Position F1,Pos F2\n", Experiment::Hnca, 1, "3 positions (H, N, C), this header names 2"},
      {"F1,F3\n", Experiment::Hsqc, 1, "F1, F2, ... once each"},
      {"H,N,F3\n", Experiment::Hnca, 1, "not both"},
      {"F1,F2,F3,F4,F5,F6,F7,F8,F9,F10,F11,F12,F13,F14,F15,F16,F17\n", Experiment::Unknown, 1,
       "17 position columns; a peak list has at most 16"},
      {"H,N,height\n8,120,big\n", Experiment::Hsqc, 2, "height must be a number"},
      {"H;N\n8,1,5;120\n", Experiment::Hsqc, 2, "not '8,1,5'"},
  };
  for (const testing::BadList& c : cases) {
    testing::expect_input_error([&] { read_table(c.text, "bad.csv", c.experiment); }, c.text,
                                "bad.csv", c.line, c.message_part);
  }
}

}  // namespace
}  // namespace xpassign::peaks
