// Sparky peak lists: header columns, assignments, nuclei judged from the values, and bad lines.
#include "peaklists/sparky_reader.h"

#include <gtest/gtest.h>

#include "expect_input_error.h"
#include "peaklists/load_file.h"

namespace xpassign::peaks {
namespace {

const std::string kExample = XPASSIGN_SOURCE_DIR "/examples/peaklists/ubiquitin/sparky/";

// No nuclei are passed in, so the reader has to work out which column is which from the experiment
// and the shifts in it.
TEST(SparkyReader, ExampleListsGetTheirNucleiFromTheValues) {
  struct Case {
    const char* file;
    Experiment experiment;
    std::vector<Nucleus> nuclei;
    std::size_t peaks;
  };
  using enum Nucleus;
  // The column order differs between files: HNCA has carbon first, HNcoCA nitrogen first. A fixed
  // order per dimension count would therefore fail on some of these rows.
  const Case cases[] = {
      {"hsqc.list", Experiment::Hsqc, {N, H}, 74},
      {"hnca.list", Experiment::Hnca, {C, N, H}, 142},
      {"hncoca.list", Experiment::Hncoca, {N, C, H}, 76},
      {"hncacb.list", Experiment::Hncacb, {C, N, H}, 277},
      {"cbcaconh.list", Experiment::Cbcaconh, {N, C, H}, 141},
  };
  for (const Case& c : cases) {
    std::string path = kExample + c.file;
    PeakList list = read_sparky(load_file(path), path, c.experiment);
    EXPECT_EQ(list.nucleus, c.nuclei) << c.file;
    EXPECT_EQ(list.peaks.size(), c.peaks) << c.file;
    // The message reads warnings[0], which is fine for an empty vector because the streamed part
    // is evaluated only when the check fails.
    EXPECT_TRUE(list.warnings.empty()) << c.file << ": " << list.warnings[0].message;
  }
  std::string path = kExample + "hncacb.list";
  PeakList list = read_sparky(load_file(path), path, Experiment::Hncacb);
  const Peak& first = list.peaks.front();
  EXPECT_EQ(first.id, "1");
  EXPECT_EQ(first.line, 3);
  // The written digits are kept beside the parsed values. In this file's order of C, N, H, 132.749
  // is the nitrogen shift.
  EXPECT_EQ(first.position_text, (std::vector<std::string>{"21.145", "132.749", "7.274"}));
  EXPECT_DOUBLE_EQ(first.position[1], 132.749);
  EXPECT_DOUBLE_EQ(first.height, -4803819);
  // A volume that the list does not give is NaN, so it cannot be mistaken for a measured 0.
  EXPECT_TRUE(std::isnan(first.volume));
}

TEST(SparkyReader, ExtraColumnsCrLfAndGivenNuclei) {
  // "Data Height" and "lw1 (hz)" are single columns with a space in their titles, so splitting the
  // header at blanks would miscount. The first peak also has the extra word "ga" after its volume,
  // which must not disturb the columns already read.
  std::string text =
      "# HNCA, picked 2024-03-05\r\n"
      "  Assignment  w1  w2  w3  Data Height  Volume  S/N  lw1 (hz)  Note\r\n"
      "\r\n"
      "  # re-picked below\r\n"
      "  G12N-G12CA-G12H  120.5  45.1  8.25  1.5e6  3.2e7 ga  12.5  20.1 weak peak\r\n"
      "  ?-?-?  110.0  50.0  7.0  -2000  .  8  19\r\n";
  // The experiment is Unknown, so the order N, C, H comes from the argument.
  PeakList list =
      read_sparky(text, "x.list", Experiment::Unknown, {Nucleus::N, Nucleus::C, Nucleus::H});
  ASSERT_EQ(list.peaks.size(), 2u);
  EXPECT_EQ(list.nucleus, (std::vector<Nucleus>{Nucleus::N, Nucleus::C, Nucleus::H}));
  EXPECT_DOUBLE_EQ(list.peaks[0].height, 1.5e6);
  EXPECT_DOUBLE_EQ(list.peaks[0].volume, 3.2e7);
  EXPECT_DOUBLE_EQ(list.peaks[1].height, -2000);
  // A lone '.' in the volume column is a null and not a malformed number.
  EXPECT_TRUE(std::isnan(list.peaks[1].volume));
  EXPECT_EQ(list.peaks[1].line, 6);
  EXPECT_EQ(list.peaks[1].row, 2);
  const std::vector<DimensionAssignment>& a = list.peaks[0].assignment;
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[1].residue_name, "GLY");
  EXPECT_EQ(a[1].sequence_code, "12");
  EXPECT_EQ(a[1].atom_name, "CA");
  EXPECT_TRUE(list.peaks[1].assignment[0].atom_name.empty());
}

TEST(SparkyReader, HugeLineInTheNote) {
  // 1 << 21 makes a note of 2,097,152 characters. The line behind it must still be read as a peak
  // of its own, with the right number.
  std::string text =
      "Assignment w1 w2 Note\n? 120 8 " + std::string(1 << 21, 'n') + "\n? 121 8.1\n";
  PeakList list = read_sparky(text, "big.list", Experiment::Hsqc);
  ASSERT_EQ(list.peaks.size(), 2u);
  EXPECT_EQ(list.peaks[1].line, 3);
}

TEST(SparkyReader, Assignments) {
  struct Case {
    const char* text;
    std::size_t ndim;
    bool fits;
    std::vector<std::string> atoms;  // "NAME CODE ATOM" per dimension, "" when unassigned
  };
  // A part without a residue takes the one before it, so "G12N-CA-H" places all three atoms in GLY
  // 12. Atom names stay as written, so HN does not become H. Two parts for three dimensions do not
  // fit and leave the whole assignment blank, whereas an empty text fits and means unassigned.
  const Case cases[] = {
      {"G12N-G12CA-G12H", 3, true, {"GLY 12 N", "GLY 12 CA", "GLY 12 H"}},
      {"G12N-CA-H", 3, true, {"GLY 12 N", "GLY 12 CA", "GLY 12 H"}},
      {"T22CA-A23N-HN", 3, true, {"THR 22 CA", "ALA 23 N", "ALA 23 HN"}},
      {"?-?-?", 3, true, {"", "", ""}},
      {"K6N-?", 2, true, {"LYS 6 N", ""}},
      {"N25ND2-HD21", 2, true, {"ASN 25 ND2", "ASN 25 HD21"}},
      {"Gly12N-H", 2, true, {"GLY 12 N", "GLY 12 H"}},
      {"?-?", 3, false, {"", "", ""}},
      {"", 2, true, {"", ""}},
  };
  for (const Case& c : cases) {
    std::vector<DimensionAssignment> a;
    EXPECT_EQ(parse_sparky_assignment(c.text, c.ndim, a), c.fits) << c.text;
    // The result has one entry per dimension even when the text does not fit, and the loop below
    // depends on that.
    ASSERT_EQ(a.size(), c.ndim);
    for (std::size_t d = 0; d < c.ndim; ++d) {
      std::string got = a[d].atom_name.empty()
                            ? ""
                            : a[d].residue_name + " " + a[d].sequence_code + " " + a[d].atom_name;
      EXPECT_EQ(got, c.atoms[d]) << c.text << " dimension " << d + 1;
    }
  }
}

TEST(SparkyReader, MismatchedAssignmentIsAWarning) {
  // Three parts stand against two columns. The label is doubtful but the positions are not, so the
  // peak is kept and its line is named in the warning.
  PeakList list = read_sparky("Assignment w1 w2\n?-?-? 120 8\n", "h.list", Experiment::Hsqc);
  ASSERT_EQ(list.warnings.size(), 1u);
  EXPECT_EQ(list.warnings[0].line, 2);
  EXPECT_EQ(list.peaks.size(), 1u);
  EXPECT_EQ(list.nucleus, (std::vector<Nucleus>{Nucleus::N, Nucleus::H}));
}

TEST(SparkyReader, MalformedListsNameTheLine) {
  const testing::BadList cases[] = {
      {"", Experiment::Hnca, 0, "empty"},
      {"\n\n  Height Volume\n", Experiment::Hnca, 3, "header line"},
      {"Assignment w1 w3\n", Experiment::Hsqc, 1, "w1, w2"},
      {"Assignment w1 w2 Data Height\n", Experiment::Hnca, 1, "3 position columns"},
      {"Assignment w1 w2 w3\n?-?-? 1 2 x\n", Experiment::Hnca, 2, "w3 must be a number"},
      {"Assignment w1 w2 w3\n?-?-? 1 2\n", Experiment::Hnca, 2, "expected 3 positions"},
      {"w1 w2 w3\n?-?-? 1 2 3\n", Experiment::Hnca, 2, "w1 must be a number (ppm), not '?-?-?'"},
      {"Assignment w1 w2 w3\n?-?-? 1 nan 3\n", Experiment::Hnca, 2, "w2 must be a number"},
      {"Note w1 w2\nfree text\n", Experiment::Hsqc, 2, "w1 must be a number"},
      {"Note w1 w2\nx\n", Experiment::Hsqc, 2, "expected 2 positions"},
      {"w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17\n", Experiment::Unknown, 1,
       "more than 16 position columns"},
      {"Assignment w1 (hz) w2 (hz)\n", Experiment::Hsqc, 1,
       "in Hz ('w1 (hz)'); export the list in ppm"},
  };
  for (const testing::BadList& c : cases) {
    testing::expect_input_error([&] { read_sparky(c.text, "bad.list", c.experiment); }, c.text,
                                "bad.list", c.line, c.message_part);
  }
}

TEST(SparkyReader, GivenNucleiThatDoNotFitAreAWarning) {
  PeakList list = read_sparky("Assignment w1 w2\n? 8.1 120\n", "h.list", Experiment::Hsqc,
                              {Nucleus::N, Nucleus::H});
  // One warning for each dimension: 8.1 does not suit nitrogen and 120 does not suit hydrogen. The
  // nuclei given by the caller are questioned but do not make the read fail.
  EXPECT_EQ(list.warnings.size(), 2u);
}

// The first line with text decides. It needs the w1, w2 titles, so the word Assignment further
// down, or a table with "Position F1", does not make a Sparky list.
TEST(SparkyReader, TellsListsFromTables) {
  EXPECT_TRUE(is_sparky_list("\n  Assignment w1 w2 Data Height\n"));
  EXPECT_TRUE(is_sparky_list("w1 w2 w3\n"));
  EXPECT_FALSE(is_sparky_list("H,N,C\nAssignment\n"));
  EXPECT_FALSE(is_sparky_list("Position F1,Position F2\n"));
  EXPECT_FALSE(is_sparky_list(""));
}

TEST(SparkyReader, NucleiFromValuesWarnOnPoorFit) {
  // A carbonyl column (HNCO) and a column in no range.
  PeakList hnco = read_sparky("Assignment w1 w2 w3\n? 176.1 120.2 8.1\n? 172.3 115.0 7.9\n",
                              "hnco.list", Experiment::Hnco);
  // Values near 176 are far from the CA and CB shifts of the other lists but fit the carbonyl
  // carbon of an HNCO, so the column is carbon without a warning.
  EXPECT_EQ(hnco.nucleus, (std::vector<Nucleus>{Nucleus::C, Nucleus::N, Nucleus::H}));
  EXPECT_TRUE(hnco.warnings.empty());
  PeakList odd = read_sparky("Assignment w1 w2 w3\n? 500 120.2 8.1\n? 600 115.0 7.9\n", "odd.list",
                             Experiment::Hnca);
  // The columns near 120 and 8 settle nitrogen and hydrogen, which leaves carbon for the first.
  // Its values 500 and 600 both lie outside the carbon range, hence "2 of 2" in a single warning.
  ASSERT_EQ(odd.warnings.size(), 1u);
  EXPECT_NE(odd.warnings[0].message.find("dimension 1 (13C): 2 of 2 values lie outside"),
            std::string::npos)
      << odd.warnings[0].message;
}

}  // namespace
}  // namespace xpassign::peaks
