// Sequence files in their three forms, the warnings they give, and what is refused.
#include <gtest/gtest.h>

#include "expect_input_error.h"
#include "peaklists/load_file.h"
#include "peaklists/protein_sequence_reader.h"

namespace xpassign::peaks {
namespace {

// Joins the one-letter codes for comparison with a plain string. Numbers and chains are checked
// separately.
std::string codes(const SequenceRead& read) {
  std::string s;
  for (const Residue& r : read.residues) s += r.code;
  return s;
}

TEST(SequenceReader, Forms) {
  struct Case {
    const char* name;
    std::string text;
    std::string codes;
    std::vector<std::string> warnings;
  };
  // Groups of three letters alone do not make a three-letter file: ACD and EFG are no residue
  // names, so they are read as six codes. Variant names such as HIE and CYX map to their parent
  // residue, and a closing '*' adds no residue.
  const Case cases[] = {
      {"one_letter", "MQIFV KTLTG\nKTI\n", "MQIFVKTLTGKTI", {}},
      {"fasta_lower_crlf",
       ">sp|P0CG48 ubiquitin\r\nmqifv\r\nktl*\r\n",
       "MQIFVKTL",
       {"FASTA header skipped: '>sp|P0CG48 ubiquitin'",
        "lower-case residue codes read as upper case"}},
      {"three_letter",
       "MET GLN ILE\nphe,Val\n",
       "MQIFV",
       {"lower-case residue codes read as upper case"}},
      {"three_letter_variants", "HIE CYX HSD GLY", "HCHG", {}},
      {"one_letter_groups_of_three", "ACD EFG", "ACDEFG", {}},
      {"no_final_line_end", "GG", "GG", {}},
      {"byte_order_mark", "\xef\xbb\xbfMQ\r\n", "MQ", {}},
  };
  for (const Case& c : cases) {
    SequenceRead read = read_sequence(c.text, "seq");
    EXPECT_EQ(codes(read), c.codes) << c.name;
    std::vector<std::string> warnings;
    for (const InputWarning& w : read.warnings) warnings.push_back(w.message);
    // Comparing the whole vector also fails on an extra warning or a changed order. Line numbers
    // of warnings are not compared.
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
  SequenceRead read = read_sequence("MET GLN", "seq");
  EXPECT_EQ(read.residues[1].name, "GLN");
  // A sequence file carries no numbering, so codes count from 1 and the chain stays empty.
  EXPECT_EQ(read.residues[1].sequence_code, "2");
  EXPECT_EQ(read.residues[1].chain, "");
}

TEST(SequenceReader, Refused) {
  struct Case {
    std::string text;
    int line;
    const char* message_part;
  };
  const Case cases[] = {
      {"MQIF\n1 KTL\n", 2, "a digit is not a residue code: '1'"},
      {"MQIF\nKTBL\n", 2, "'B' is not one of the residue codes"},
      {"MET GLN\nXYZ ILE\n", 2, "'XYZ' is not a residue name"},
      {">a\nMQ\n>b\nKT\n", 3, "a second FASTA record"},
      {"MQ*\nKT\n", 2, "after the '*'"},
      {"MQ\xc3\xa9\n", 1, "'\\xc3' is not one of"},
      {std::string("MQ\0K", 4), 1, "'\\x00' is not one of"},
      {">only a header\n", 0, "no residue codes"},
      {"", 0, "no residue codes"},
  };
  for (const Case& c : cases) {
    testing::expect_input_error([&] { read_sequence(c.text, "seq.txt"); }, c.text, "seq.txt",
                                c.line, c.message_part);
  }
}

TEST(SequenceReader, ExampleFastaAndMissingFile) {
  std::string path = XPASSIGN_SOURCE_DIR "/examples/peaklists/ubiquitin/seq.fasta";
  SequenceRead read = read_sequence(load_file(path), path);
  ASSERT_EQ(read.residues.size(), 76u);
  EXPECT_EQ(codes(read).substr(0, 10), "MQIFVKTLTG");
  // The error must name the path asked for, and the message must include the system's reason.
  try {
    load_file("no/such/file.fasta");
    ADD_FAILURE();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.file, "no/such/file.fasta");
    EXPECT_EQ(e.line_number, 0);
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }
  // A directory is refused with the same error type as a missing file.
  EXPECT_THROW(load_file(XPASSIGN_SOURCE_DIR), FatalError);
  // The same file loaded without trouble above, so it is the limit of 100 given here that makes
  // the call fail.
  EXPECT_THROW(load_file(path, 100), FatalError);
}

}  // namespace
}  // namespace xpassign::peaks
