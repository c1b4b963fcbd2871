// The mapping of a prepared folder: its three tables, and the faults a damaged one shows.
#include "consensus/mapping.h"

#include <gtest/gtest.h>

#include <string>

#include "io/fatal.h"

namespace xpassign {
namespace {

// Joins three hand-written tables into one mapping text, hands it to read_mapping, and checks the
// fields that come back or the FatalError that a damaged text raises. The tables are joined in the
// order peaks, residues, sets, and the fault cases reuse the good ones around a single changed
// part, so a message can be traced to that change. Line numbers in the expected messages count
// through the whole joined text, so adding or removing a row here shifts them.
const std::string kPeaks =
    "set\trecord\texperiment\tpeak_id\tatoms\tH\tN\tC\theight\tsource\tlist\trow\n"
    "1\t2\thnca\tp7\tH,N,CA\t8.3012\t115.09\t59.611\t1.5e5\tsources/"
    "a.nef\tnef_nmr_spectrum_hnca\t7\n"
    "1\t2\thnca\tp8\tCA-1\t8.301\t115.1\t55.094\t.\tsources/a.nef\tnef_nmr_spectrum_hnca\t8\n"
    "2\t1\thsqc\t3\tH,N\t8.3\t115.1\t.\t.\tsources/hsqc.list\t.\t3\n";
// The leading line break makes the empty line between two tables, since the table before already
// ends its last row. With four lines in kPeaks, the empty line is 5, this header 6 and the first
// residue 7, the line named by the "residues out of order" case.
const std::string kResidues =
    "\nresidue\tchain\tsequence_code\tresidue_name\tcode\n1\tA\t10\tGLN\tQ\n2\tA\t11\tILE\tI\n";
const std::string kSets =
    "\nset\tfile\texperiments\tdescription\n1\tset1.txt\thnca\tHNCA\n2\tset2.txt\thsqc\t.\n";

TEST(Mapping, ReadsTheThreeTables) {
  const Mapping m = read_mapping(kPeaks + kResidues + kSets, "mapping.tsv");
  ASSERT_EQ(m.peaks.size(), 3u);
  const MappedPeak& p = m.peaks[1];
  EXPECT_EQ(p.set, 1);
  EXPECT_EQ(p.record, 2);
  EXPECT_EQ(p.peak_id, "p8");
  ASSERT_EQ(p.atoms.size(), 1u);
  EXPECT_EQ(p.atoms[0].name, "CA");
  EXPECT_EQ(p.atoms[0].offset, -1);
  // The atom's name picks the column: CA takes its position from C. Positions are compared as
  // text, so a reader that went through a number and lost or added digits would fail here.
  EXPECT_EQ(position_of(p, p.atoms[0]), "55.094");  // exactly as written
  EXPECT_EQ(position_of(m.peaks[0], m.peaks[0].atoms[0]), "8.3012");
  // The row is the table's last column, whereas the line below counts within the mapping text
  // itself: header 1, p7 on 2, p8 on 3.
  EXPECT_EQ(p.row, 8);
  EXPECT_EQ(p.line, 3);
  ASSERT_EQ(m.residues.size(), 2u);
  EXPECT_EQ(m.residues[1].sequence_code, "11");
  EXPECT_EQ(m.residues[1].code, 'I');
  ASSERT_EQ(m.sets.size(), 2u);
  // A description of "." stands for none, so the second label ends after the experiment, without a
  // dash.
  EXPECT_EQ(set_labels(m), (std::vector<std::string>{"set 1: hnca - HNCA", "set 2: hsqc"}));
  // Line ends of any system, and empty lines after the last table.
  std::string crlf;
  for (const char c : kPeaks + kResidues + kSets + "\n\n")
    crlf += c == '\n' ? "\r\n" : std::string(1, c);
  EXPECT_EQ(read_mapping(crlf, "m").peaks.size(), 3u);
}

TEST(Mapping, FaultsNameTheLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  auto peaks_with = [](const std::string& row) {
    return kPeaks.substr(0, kPeaks.find('\n') + 1) + row + "\n" + kResidues + kSets;
  };
  const Case cases[] = {
      {"empty", "", "m line 0: expected the peak table's header"},
      {"other header", "set\trecord\n", "m line 1: expected the peak table's header"},
      {"no residue table", kPeaks, "line 4: expected an empty line and the residue table"},
      {"fields missing", peaks_with("1\t2\thnca\tp7"),
       "m line 2: expected 12 tab-separated fields of the peak table, found 4"},
      {"set 0", peaks_with("0\t2\thnca\tp\tH\t8.3\t.\t.\t.\ts\t.\t1"),
       "m line 2: set '0' is not a whole number"},
      {"record not a number", peaks_with("1\tx\thnca\tp\tH\t8.3\t.\t.\t.\ts\t.\t1"), "record 'x'"},
      {"unknown experiment", peaks_with("1\t1\tnoesy\tp\tH\t8.3\t.\t.\t.\ts\t.\t1"),
       "experiment 'noesy' is not one of"},
      {"bad atom", peaks_with("1\t1\thnca\tp\tXA\t8.3\t.\t.\t.\ts\t.\t1"),
       "atom 'XA' is not an H, N or C atom"},
      {"bad offset", peaks_with("1\t1\thnca\tp\tCA-x\t.\t.\t55.0\t.\ts\t.\t1"), "atom 'CA-x'"},
      {"atom without dimension", peaks_with("1\t1\thnca\tp\tH,N,CA\t8.3\t115.0\t.\t.\ts\t.\t1"),
       "atom CA has no position"},
      {"position not a number", peaks_with("1\t1\thnca\tp\tH\t8.3x\t.\t.\t.\ts\t.\t1"),
       "H position '8.3x' is neither"},
      {"set beyond the data sets", peaks_with("3\t1\thnca\tp\tH\t8.3\t.\t.\t.\ts\t.\t1"),
       "m line 2: set 3 is not in the data-set table (2 sets)"},
      {"residues out of order",
       kPeaks + "\nresidue\tchain\tsequence_code\tresidue_name\tcode\n2\tA\t1\tGLN\tQ\n" + kSets,
       "m line 7: residue 2 where residue 1 belongs"},
      {"two-letter code",
       kPeaks + "\nresidue\tchain\tsequence_code\tresidue_name\tcode\n1\tA\t1\tGLN\tQQ\n" + kSets,
       "one-letter code 'QQ'"},
      {"text after the tables", kPeaks + kResidues + kSets + "\nmore\n",
       "text after the data-set table"},
  };
  for (const Case& c : cases) {
    try {
      read_mapping(c.text, "m");
      ADD_FAILURE() << c.what << ": no fault";
    } catch (const FatalError& e) {
      // The expected text may be any part of the message, so a case can leave out the file name or
      // line. ADD_FAILURE does not stop the loop, and the remaining cases still run.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace xpassign
