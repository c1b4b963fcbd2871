// NEF and NMR-STAR peak files: the example's lists agree across the three formats; hand-made files
// show chains, experiments, alternative assignment rows, nulls and the faults that are refused.
#include "peaklists/nef_reader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "expect_input_error.h"
#include "peaklists/experiment.h"
#include "peaklists/load_file.h"
#include "peaklists/nmrstar_reader.h"
#include "peaklists/protein_sequence_reader.h"
#include "peaklists/sparky_reader.h"
#include "peaklists/star_writer.h"

namespace xpassign::peaks {
namespace {

// The macro has to expand to a string literal, since it is joined to the path by literal
// concatenation. The closing slash matters because file names are appended directly.
const std::string kExample = XPASSIGN_SOURCE_DIR "/examples/peaklists/ubiquitin/";

// Joins the one-letter codes so that a whole sequence compares as one string. Chains and residue
// numbers are left out and need checks of their own.
std::string codes(const std::vector<Residue>& residues) {
  std::string s;
  for (const Residue& r : residues) s += r.code;
  return s;
}

// The position of a peak in the dimension of a nucleus.
double at(const PeakList& list, const Peak& p, Nucleus n) {
  // Returns the first match, so a list with two dimensions of one nucleus would show just the
  // earlier one.
  for (std::size_t d = 0; d < list.nucleus.size(); ++d) {
    if (list.nucleus[d] == n) return p.position[d];
  }
  // NaN says that the list has no such dimension, as for carbon in an HSQC. Callers must test for
  // it with isnan, because NaN compares unequal even to itself.
  return NAN;
}

// NEF and NMR-STAR are compared exactly, dimension by dimension. The Sparky lists may have their
// columns in another order, so their positions are matched by nucleus and within a tolerance.
TEST(PeakFiles, ExampleListsAgreeInNefNmrStarAndSparky) {
  PeakFile nef = read_nef(load_file(kExample + "peaks.nef"), "peaks.nef");
  PeakFile star = read_nmrstar(load_file(kExample + "peaks.str"), "peaks.str");
  std::string fasta = codes(read_sequence(load_file(kExample + "seq.fasta"), "seq.fasta").residues);
  // An empty chain name leaves the choice to select_chain, which can settle it here because the
  // file has one chain.
  EXPECT_EQ(codes(select_chain(nef, "", "peaks.nef")), fasta);
  EXPECT_EQ(codes(select_chain(star, "", "peaks.str")), fasta);
  EXPECT_EQ(nef.chains, std::vector<std::string>{"A"});
  // Residues are indexed from 0 while the sequence codes of this chain start at 1, so index 11
  // holds residue 12.
  EXPECT_EQ(nef.residues[11].name, "THR");
  EXPECT_EQ(nef.residues[11].sequence_code, "12");
  EXPECT_TRUE(nef.warnings.empty());
  EXPECT_TRUE(star.warnings.empty());
  // The order is that of the lists in both files, and each name is also the stem of a Sparky file.
  // Adding a list means extending this array, the two counts below and the loop bound together.
  const char* names[] = {"hsqc", "hnca", "hncoca", "hncacb", "cbcaconh"};
  // These stop the test on a mismatch, because the loop below indexes both vectors up to 4 without
  // further checks.
  ASSERT_EQ(nef.lists.size(), 5u);
  ASSERT_EQ(star.lists.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const PeakList& n = nef.lists[i];
    const PeakList& s = star.lists[i];
    Experiment e = experiment_from_option(names[i]);
    PeakList sparky =
        read_sparky(load_file(kExample + "sparky/" + names[i] + ".list"), names[i], e);
    EXPECT_EQ(n.experiment, e) << names[i];
    EXPECT_EQ(s.experiment, e) << names[i];
    EXPECT_EQ(n.nucleus, s.nucleus) << names[i];
    EXPECT_TRUE(n.warnings.empty() && s.warnings.empty()) << names[i];
    // Peaks are paired by their place in the list and not by ID, so both counts must agree before
    // the loop over k may index all three lists.
    ASSERT_EQ(n.peaks.size(), s.peaks.size()) << names[i];
    ASSERT_EQ(n.peaks.size(), sparky.peaks.size()) << names[i];
    for (std::size_t k = 0; k < n.peaks.size(); ++k) {
      EXPECT_EQ(n.peaks[k].id, s.peaks[k].id);
      // The texts are compared as well as the numbers elsewhere, so a difference in written
      // digits, such as 8.1 against 8.10, would fail.
      EXPECT_EQ(n.peaks[k].position_text, s.peaks[k].position_text);
      EXPECT_EQ(n.peaks[k].height, s.peaks[k].height);
      for (Nucleus nu : {Nucleus::H, Nucleus::N, Nucleus::C}) {
        double a = at(n, n.peaks[k], nu), b = at(sparky, sparky.peaks[k], nu);
        // A nucleus must be present in both lists or absent from both. For the HSQC both carbon
        // lookups give NaN, which passes here and skips the comparison of values.
        EXPECT_EQ(std::isnan(a), std::isnan(b)) << names[i] << " peak " << k + 1;
        if (!std::isnan(a)) {
          // The tolerance is half a unit of the third decimal, the precision of the example's
          // Sparky positions (21.145, for instance).
          EXPECT_NEAR(a, b, 0.0005) << names[i] << " peak " << k + 1;
        }
      }
    }
  }
  EXPECT_EQ(nef.lists[0].experiment_text, "15N HSQC");
  EXPECT_EQ(nef.lists[0].name, "nef_nmr_spectrum_hsqc");
  // The line is counted in the file itself, so adding or removing a line above the first HSQC peak
  // in peaks.nef changes this number.
  EXPECT_EQ(nef.lists[0].peaks[0].line, 184);
  EXPECT_EQ(star.lists[1].experiment_text, "3D HNCA");
}

// The example written again with assignments filled in reads back with them, the rest unchanged.
TEST(PeakFiles, AssignmentsWrittenIntoTheExampleReadBack) {
  StarFile star = parse_star(load_file(kExample + "peaks.nef"), "peaks.nef");
  // These are references into star, so the edits below change the tree that is written out and
  // compared at the end. The frame and loop indexes depend on the layout of peaks.nef.
  StarFrame& hsqc = star.blocks[0].frames[3];
  // Stops before any edit if the frames of the example have been reordered, since the assignments
  // would land in another spectrum.
  ASSERT_EQ(hsqc.name, "nef_nmr_spectrum_hsqc");
  StarLoop& peaks = hsqc.loops[2];
  const char* filled[][2] = {{"_nef_peak.chain_code_1", "A"},
                             {"_nef_peak.sequence_code_1", "12"},
                             {"_nef_peak.residue_name_1", "THR"},
                             {"_nef_peak.atom_name_1", "H"},
                             {"_nef_peak.atom_name_2", "N"}};
  // Row 4 counts from 0, so this is the fifth peak of the first list, the one picked out by i == 0
  // and k == 4 below. Columns are found by tag, so their order in the loop does not matter.
  for (const auto& [tag, value] : filled) peaks.at(4, find_column(peaks, tag)) = star_text(value);
  const std::string written = write_star(star);
  PeakFile again = read_nef(written, "again.nef");
  // The file is read afresh as the reference, because star already carries the edits.
  PeakFile before = read_nef(load_file(kExample + "peaks.nef"), "peaks.nef");
  ASSERT_EQ(again.lists.size(), before.lists.size());
  for (std::size_t i = 0; i < again.lists.size(); ++i) {
    ASSERT_EQ(again.lists[i].peaks.size(), before.lists[i].peaks.size());
    for (std::size_t k = 0; k < again.lists[i].peaks.size(); ++k) {
      const Peak &a = again.lists[i].peaks[k], &b = before.lists[i].peaks[k];
      EXPECT_EQ(a.position_text, b.position_text);
      EXPECT_EQ(a.height, b.height);
      if (i == 0 && k == 4) {
        EXPECT_EQ(a.assignment[0].chain, "A");
        EXPECT_EQ(a.assignment[0].sequence_code, "12");
        EXPECT_EQ(a.assignment[0].residue_name, "THR");
        EXPECT_EQ(a.assignment[0].atom_name, "H");
        EXPECT_EQ(a.assignment[1].atom_name, "N");
        // Only an atom name was filled in for the second dimension. Its residue must stay blank
        // and not be borrowed from the first dimension.
        EXPECT_EQ(a.assignment[1].sequence_code, "");
      } else {
        // The other peaks of the example have no assignment in the first dimension, so a value
        // here would mean that the edit had spilled into another row.
        EXPECT_EQ(a.assignment[0].atom_name, "");
      }
    }
  }
  // The loops above look at positions, heights and assignments. Comparing the parsed trees also
  // covers what a PeakFile does not carry, such as the other frames and items.
  EXPECT_TRUE(same_content(parse_star(written, "again.nef"), star));
}

// Frames in another order, two chains, assignments, alternative rows, a null position.
const char* const kNef = R"(data_hand
save_spectrum_b
   _nef_nmr_spectrum.sf_category nef_nmr_spectrum
   _nef_nmr_spectrum.num_dimensions 3
   _nef_nmr_spectrum.experiment_classification H[N[co[CA]]]
   _nef_nmr_spectrum.experiment_type 'HNCA'
   loop_
      _nef_spectrum_dimension.dimension_id _nef_spectrum_dimension.axis_code
      2 15N 3 13C 1 1H
   stop_
   loop_
      _nef_peak.index _nef_peak.peak_id _nef_peak.position_1 _nef_peak.position_2
      _nef_peak.position_3 _nef_peak.height _nef_peak.chain_code_1 _nef_peak.sequence_code_1
      _nef_peak.residue_name_1 _nef_peak.atom_name_1
      1 7 8.25 120.5 55.1 1e5 A 12 GLY H
      2 7 8.25 120.5 55.1 1e5 A 13 ALA H
      3 8 8.10 .     54.0 .   .  .  .   .
      4 9 7.90 118.0 53.2 -2  .  .  .   .
   stop_
save_
save_molecules
   _nef_molecular_system.sf_category nef_molecular_system
   loop_
      _nef_sequence.chain_code _nef_sequence.sequence_code _nef_sequence.residue_name
      A 12 GLY  A 13 ala  B 1 HOH
   stop_
save_
)";

// The spectrum frame stands before the molecule frame in this text, so the reader may not rely on
// the sequence being known when it meets the peaks.
TEST(PeakFiles, HandMadeNef) {
  PeakFile f = read_nef(kNef, "hand.nef");
  EXPECT_EQ(f.chains, (std::vector<std::string>{"A", "B"}));
  // The second residue is written 'ala' in the file, so this also shows that residue names are
  // read whatever their case.
  EXPECT_EQ(codes(select_chain(f, "A", "hand.nef")), "GA");
  // A residue that is no amino acid keeps its place as X. Dropping it would shift the residues
  // behind it, so the reader warns and carries on.
  EXPECT_EQ(codes(select_chain(f, "B", "hand.nef")), "X");
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_NE(f.warnings[0].message.find("chain 'B': 1 residues are no amino acid ('HOH')"),
            std::string::npos);
  EXPECT_EQ(codes(select_chain(f, "", "hand.nef")), "GA");  // B is water
  // The changes go into a copy because f must keep its two chains: the last selection below
  // expects chain C to be unknown there.
  PeakFile two = f;
  two.residues.push_back({"C", "1", "ALA", 'A'});
  two.residues.push_back({"C", "2", "GLY", 'G'});
  two.chains.push_back("C");
  // Peak 7 is assigned to chain A, and chains named by assignments help select_chain to decide.
  // With them cleared, A and C are both proteins and nothing favours either, so the blank choice
  // is refused.
  for (Peak& p : two.lists[0].peaks)
    for (DimensionAssignment& a : p.assignment) a.chain.clear();
  testing::expect_input_error([&] { select_chain(two, "", "hand.nef"); }, "no chain", "hand.nef", 0,
                              "several chains ('A', 'B', 'C')");
  two.lists[0].peaks[0].assignment[0].chain = "C";  // the lists' assignments name C alone
  EXPECT_EQ(codes(select_chain(two, "", "hand.nef")), "AG");
  testing::expect_input_error([&] { select_chain(f, "C", "hand.nef"); }, "chain C", "hand.nef", 0,
                              "no chain 'C'");
  ASSERT_EQ(f.lists.size(), 1u);
  const PeakList& l = f.lists[0];
  EXPECT_EQ(l.experiment, Experiment::Hncoca);  // the classification decides
  // The text keeps what experiment_type says even when the classification overrules it, so the two
  // fields may disagree, as they do here.
  EXPECT_EQ(l.experiment_text, "HNCA");
  // The dimension rows come in the order 2, 3, 1. The nuclei are stored by dimension_id, which
  // gives H, N, C and matches position_1 to position_3.
  EXPECT_EQ(l.nucleus, (std::vector<Nucleus>{Nucleus::H, Nucleus::N, Nucleus::C}));
  // Four rows make two peaks: rows 1 and 2 share the ID 7 and are one peak, row 3 has a null
  // position and is dropped, and row 4 is peak 9.
  ASSERT_EQ(l.peaks.size(), 2u);
  EXPECT_EQ(l.peaks[0].id, "7");
  // Of the alternative rows for peak 7 the first one counts, so the residue is 12 and not 13.
  EXPECT_EQ(l.peaks[0].assignment[0].sequence_code, "12");
  EXPECT_EQ(l.peaks[0].assignment[0].atom_name, "H");
  EXPECT_EQ(l.peaks[0].assignment[1].atom_name, "");
  EXPECT_EQ(l.peaks[1].id, "9");
  // The row counts loop rows from 1, including those merged or skipped, so the second peak kept
  // has row 4.
  EXPECT_EQ(l.peaks[1].row, 4);
  EXPECT_EQ(l.peaks[1].line, 18);
  EXPECT_DOUBLE_EQ(l.peaks[1].height, -2);
  // The order is fixed as well: the conflict over the experiment comes first, then the skipped
  // peak.
  ASSERT_EQ(l.warnings.size(), 2u);
  EXPECT_NE(l.warnings[0].message.find("differ; read as HN(CO)CA"), std::string::npos);
  EXPECT_EQ(l.warnings[1].line, 17);
  EXPECT_NE(l.warnings[1].message.find("peak '8' skipped"), std::string::npos);
}

// A dimension is aliased only when the frame says its positions lie inside the window
// (absolute_peak_positions false) of a circular folding; a width in Hz is turned into ppm.
TEST(PeakFiles, NefAliasedDimensions) {
  // The width has one entry per dimension in ppm, with 0 for a dimension that is not aliased.
  struct Case {
    const char* rows;
    std::vector<double> width;
  };
  // In the second row, 4500 Hz at 150 MHz is 4500 / 150 = 30 ppm, the same as the first row states
  // directly. In the last row a null absolute_peak_positions does not count as false, and mirror
  // folding does not count as circular, so both widths are 0.
  const Case cases[] = {
      {"1 ppm 1H 600 4.0 circular true\n2 ppm 13C 150 30.0 circular false", {0, 30}},
      {"1 ppm 1H 600 4.0 circular true\n2 Hz 13C 150 4500 circular false", {0, 30}},
      {"1 ppm 1H 600 4.0 none false\n2 ppm 13C 150 30.0 circular true", {0, 0}},
      {"1 ppm 1H 600 4.0 circular . \n2 ppm 13C 150 30.0 mirror false", {0, 0}},
  };
  for (const Case& c : cases) {
    const std::string text =
        std::string("data_x\nsave_s\n_nef_nmr_spectrum.sf_category nef_nmr_spectrum\n") +
        "loop_ _nef_spectrum_dimension.dimension_id _nef_spectrum_dimension.axis_unit "
        "_nef_spectrum_dimension.axis_code _nef_spectrum_dimension.spectrometer_frequency "
        "_nef_spectrum_dimension.spectral_width _nef_spectrum_dimension.folding "
        "_nef_spectrum_dimension.absolute_peak_positions\n" +
        c.rows + "\nstop_\nsave_\n";
    PeakFile f = read_nef(text, "fold.nef");
    ASSERT_EQ(f.lists.size(), 1u);
    // The doubles are compared exactly, which holds because 4500 / 150 has an exact result. A new
    // case in Hz with an inexact quotient would need a tolerance.
    EXPECT_EQ(f.lists[0].aliased_width, c.width) << c.rows;
  }
}

// A spectrum whose experiment nobody set is known by its frame's name; one whose type is set
// to another experiment is not.
TEST(PeakFiles, NefExperimentFromTheFrameName) {
  struct Case {
    const char* frame;
    const char* items;
    Experiment experiment;
  };
  // The null type '?' counts as not set, so the frame name decides in the second row. In the last
  // two rows a type or a classification is present but not recognised, and it still keeps the hsqc
  // of the frame name from being used.
  const Case cases[] = {
      {"nef_nmr_spectrum_HNCACB`1`", "", Experiment::Hncacb},
      {"nef_nmr_spectrum_hnco", "_nef_nmr_spectrum.experiment_type ?\n", Experiment::Hnco},
      {"nef_nmr_spectrum_hsqc", "_nef_nmr_spectrum.experiment_type '15N-NOESY-HSQC'\n",
       Experiment::Unknown},
      {"nef_nmr_spectrum_hsqc",
       "_nef_nmr_spectrum.experiment_classification H[N]_H.through-space\n", Experiment::Unknown},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("data_x\nsave_") + c.frame +
                             "\n_nef_nmr_spectrum.sf_category nef_nmr_spectrum\n" + c.items +
                             "loop_ _nef_spectrum_dimension.dimension_id "
                             "_nef_spectrum_dimension.axis_code\n1 1H 2 15N 3 13C\nstop_\nsave_\n";
    PeakFile f = read_nef(text, "named.nef");
    ASSERT_EQ(f.lists.size(), 1u);
    EXPECT_EQ(f.lists[0].experiment, c.experiment) << c.frame << " " << c.items;
  }
}

// Analysis programs name residues not yet placed in the sequence with placeholders.
TEST(PeakFiles, PlaceholderAssignmentsNameNoResidue) {
  // A sequence code without a chain is enough, but an empty code names nothing. A placeholder in
  // either field spoils the whole assignment: chain '#2' with the plain code 5 names no residue.
  const std::pair<DimensionAssignment, bool> cases[] = {
      {{"A", "12", "GLY", "H"}, true}, {{"", "12", "", "H"}, true},
      {{"", "", "", ""}, false},       {{"@-", "@212", "", "H"}, false},
      {{"A", "@12", "", "H"}, false},  {{"#2", "5", "", "H"}, false},
  };
  for (const auto& [a, names] : cases) {
    EXPECT_EQ(names_sequence_residue(a), names) << a.chain << " " << a.sequence_code;
  }
}

TEST(PeakFiles, MalformedNef) {
  const std::string frame = "data_x\nsave_s\n_nef_nmr_spectrum.sf_category nef_nmr_spectrum\n";
  const std::string dims =
      "loop_ _nef_spectrum_dimension.dimension_id _nef_spectrum_dimension.axis_code\n1 1H 2 "
      "15N\nstop_\n";
  std::string seventeen;  // dimensions, one more than a list may have
  for (int d = 1; d <= 17; ++d) seventeen += std::to_string(d) + " 1H\n";
  struct Case {
    std::string text;
    int line;
    const char* message_part;
  };
  const Case cases[] = {
      {frame + "save_\n", 2, "has no _nef_spectrum_dimension loop"},
      {frame + "loop_ _nef_spectrum_dimension.dimension_id _nef_spectrum_dimension.axis_code\n1 1H "
               "1 15N\nstop_\nsave_\n",
       5, "dimension 1 is described twice"},
      {frame + "_nef_nmr_spectrum.num_dimensions 3\n" + dims + "save_\n", 4,
       "num_dimensions '3' but"},
      {frame + dims + "loop_ _nef_peak.peak_id _nef_peak.position_1\n1 8.0\nstop_\nsave_\n", 7,
       "no position_2 column"},
      {frame + dims +
           "loop_ _nef_peak.position_1 _nef_peak.position_2 _nef_peak.height\n8 120 1\n8 121 "
           "high\nstop_\nsave_\n",
       9, "_nef_peak.height must be a number, not 'high'"},
      {frame + dims + "loop_ _nef_peak.position_1 _nef_peak.position_2\n8 '12O'\nstop_\nsave_\n", 8,
       "_nef_peak.position_2 must be a number"},
      {frame + "loop_ _nef_spectrum_dimension.dimension_id _nef_spectrum_dimension.axis_code\n" +
           seventeen + "stop_\nsave_\n",
       4, "17 dimensions; a peak list has at most 16"},
      {"data_x\nsave_m\n_nef_molecular_system.sf_category nef_molecular_system\nloop_ "
       "_nef_sequence.chain_code\nA\nstop_\nsave_\n",
       4, "no residue_name column"},  // Two frames of one name (the case aside) or two data blocks
                                      // (two files joined by cat).
      {frame + dims + "save_\nsave_S\n_nef_nmr_spectrum.sf_category nef_nmr_spectrum\n" + dims +
           "save_\n",
       8, "a second save frame named 'S' (the first is at line 2)"},
      {frame + dims + "save_\n" + frame + dims + "save_\n", 8,
       "a second data block 'data_x': a file holds one data block"},
  };
  // A spectrum without a peak loop is no fault, unlike one without dimensions: it gives an empty
  // list and a warning.
  PeakFile no_peaks = read_nef(frame + dims + "save_\n", "no_peaks.nef");
  ASSERT_EQ(no_peaks.lists.size(), 1u);
  EXPECT_TRUE(no_peaks.lists[0].peaks.empty());
  ASSERT_EQ(no_peaks.lists[0].warnings.size(), 1u);
  EXPECT_NE(no_peaks.lists[0].warnings[0].message.find("has no _nef_peak loop"), std::string::npos);
  for (const Case& c : cases) {
    // The text is passed a second time as the label of the case, so a failure prints the input
    // that caused it.
    testing::expect_input_error([&] { read_nef(c.text, "bad.nef"); }, c.text, "bad.nef", c.line,
                                c.message_part);
  }
}

// A one-letter sequence over lines, no _Peak loop, volumes and assignments.
const char* const kStar = R"(data_hand
save_entity_1
   _Entity.Sf_category entity
   _Entity.ID 1
   _Entity.Polymer_seq_one_letter_code
;MQI
FV
;
save_
save_list
   _Spectral_peak_list.Sf_category spectral_peak_list
   _Spectral_peak_list.Experiment_name 'CBCA(CO)NH'
   loop_
      _Spectral_dim.ID _Spectral_dim.Atom_type _Spectral_dim.Atom_isotope_number
      1 H 1 2 C 13 3 N 15
   stop_
   loop_
      _Peak_char.Peak_ID _Peak_char.Spectral_dim_ID _Peak_char.Chem_shift_val
      5 1 8.1  5 2 56.2  5 3 121.0
      6 1 8.2  6 3 119.0
   stop_
   loop_
      _Peak_general_char.Peak_ID _Peak_general_char.Intensity_val _Peak_general_char.Measurement_method
      5 1000 height 5 5.5e4 volume
   stop_
   loop_
      _Assigned_peak_chem_shift.Peak_ID _Assigned_peak_chem_shift.Spectral_dim_ID
      _Assigned_peak_chem_shift.Entity_ID _Assigned_peak_chem_shift.Comp_index_ID
      _Assigned_peak_chem_shift.Comp_ID _Assigned_peak_chem_shift.Atom_ID
      5 2 1 2 GLN CA  5 2 1 3 ILE CA
   stop_
save_
)";

TEST(PeakFiles, HandMadeNmrStar) {
  PeakFile f = read_nmrstar(kStar, "hand.str");
  // The sequence is a text field of two lines, MQI and FV. The line break inside it must not end
  // the sequence or become a residue.
  EXPECT_EQ(codes(select_chain(f, "", "hand.str")), "MQIFV");
  // The frame gives no residue numbers, so the codes count from 1 and index 4 is residue 5.
  EXPECT_EQ(f.residues[4].sequence_code, "5");
  ASSERT_EQ(f.lists.size(), 1u);
  const PeakList& l = f.lists[0];
  EXPECT_EQ(l.experiment, Experiment::Cbcaconh);
  EXPECT_EQ(l.nucleus, (std::vector<Nucleus>{Nucleus::H, Nucleus::C, Nucleus::N}));
  // With no _Peak loop, the peaks come from the IDs in _Peak_char. Peak 6 has shifts for
  // dimensions 1 and 3 but none for 2, so it is left out.
  ASSERT_EQ(l.peaks.size(), 1u);
  const Peak& p = l.peaks[0];
  EXPECT_EQ(p.id, "5");
  // The text is kept as written, so the trailing zero of 121.0 survives.
  EXPECT_EQ(p.position_text, (std::vector<std::string>{"8.1", "56.2", "121.0"}));
  // Peak 5 has two intensity rows, told apart by Measurement_method: 1000 is its height and 5.5e4
  // its volume.
  EXPECT_DOUBLE_EQ(p.height, 1000);
  EXPECT_DOUBLE_EQ(p.volume, 5.5e4);
  // Index 1 is dimension 2. Two rows assign it, to GLN 2 and to ILE 3, and the first is kept.
  EXPECT_EQ(p.assignment[1].residue_name, "GLN");
  EXPECT_EQ(p.assignment[1].sequence_code, "2");
  // NMR-STAR has the entity ID in the place of a chain code here, so the chain is the text "1".
  EXPECT_EQ(p.assignment[1].chain, "1");
  ASSERT_EQ(l.warnings.size(), 1u);
  EXPECT_NE(l.warnings[0].message.find("peak '6' skipped"), std::string::npos);
  PeakFile odd = read_nmrstar(
      "data_x\nsave_e\n_Entity.Sf_category entity\n_Entity.Polymer_seq_one_letter_code "
      "MQ1\nsave_\n",
      "odd.str");
  // An unreadable code inside a peak file becomes X with a warning, whereas read_sequence refuses
  // a digit in a sequence file.
  EXPECT_EQ(codes(odd.residues), "MQX");
  EXPECT_EQ(odd.warnings.size(), 1u);
  // Peaks stored as free text are not parsed, even when the stated format is one that another
  // reader here handles. The list comes back empty, and its warning names the format.
  PeakFile text = read_nmrstar(
      "data_x\nsave_l\n_Spectral_peak_list.Sf_category "
      "spectral_peak_list\n_Spectral_peak_list.Text_data_format "
      "Sparky\n_Spectral_peak_list.Text_data\n;\n?-? 120 8\n;\nloop_ _Spectral_dim.ID "
      "_Spectral_dim.Atom_type\n"
      "1 H 2 N\nstop_\nsave_\n",
      "text.str");
  ASSERT_EQ(text.lists.size(), 1u);
  EXPECT_TRUE(text.lists[0].peaks.empty());
  ASSERT_EQ(text.lists[0].warnings.size(), 1u);
  EXPECT_NE(text.lists[0].warnings[0].message.find("are text of format 'Sparky'"),
            std::string::npos);
}

// A deposition's one-row-a-peak loop: positions, intensities and the assignment in one row, an
// alternative assignment on a second row of the same ID, a null position.
TEST(PeakFiles, NmrStarPeakRowFormat) {
  // Volume stands before Height in this loop, so values must be matched to the column tags and not
  // to a fixed order.
  const std::string text =
      "data_x\nsave_l\n_Spectral_peak_list.Sf_category spectral_peak_list\n"
      "_Spectral_peak_list.Experiment_name 'HN(CO)CA'\n"
      "loop_ _Spectral_dim.ID _Spectral_dim.Atom_type _Spectral_dim.Atom_isotope_number\n"
      "1 H 1 2 N 15 3 C 13\nstop_\n"
      "loop_ _Peak_row_format.ID _Peak_row_format.Volume _Peak_row_format.Height\n"
      "_Peak_row_format.Position_1 _Peak_row_format.Position_2 _Peak_row_format.Position_3\n"
      "_Peak_row_format.Comp_index_ID_3 _Peak_row_format.Comp_ID_3 _Peak_row_format.Atom_ID_3\n"
      "7 5.5e4 1000 8.10 121.0 56.2 2 gln CA\n"
      "7 5.5e4 1000 8.10 121.0 56.2 3 ILE CA\n"
      "8 . -20 7.90 119.5 ? . . .\n"
      "9 ? ? 7.80 118.5 58.1 . . .\nstop_\nsave_\n";
  PeakFile f = read_nmrstar(text, "rows.str");
  ASSERT_EQ(f.lists.size(), 1u);
  const PeakList& l = f.lists[0];
  EXPECT_EQ(l.experiment, Experiment::Hncoca);
  // The two rows of ID 7 are one peak and row 3 lacks its third position, so four rows leave peaks
  // 7 and 9.
  ASSERT_EQ(l.peaks.size(), 2u);
  EXPECT_EQ(l.peaks[0].id, "7");
  EXPECT_EQ(l.peaks[0].position_text, (std::vector<std::string>{"8.10", "121.0", "56.2"}));
  EXPECT_DOUBLE_EQ(l.peaks[0].height, 1000);
  EXPECT_DOUBLE_EQ(l.peaks[0].volume, 5.5e4);
  // The name is written 'gln' in the file and comes back in upper case. The second row of peak 7,
  // with ILE 3, does not replace it.
  EXPECT_EQ(l.peaks[0].assignment[2].residue_name, "GLN");
  EXPECT_EQ(l.peaks[0].assignment[2].sequence_code, "2");
  EXPECT_EQ(l.peaks[1].id, "9");
  EXPECT_EQ(l.peaks[1].row, 4);
  // A null height is stored as NaN and does not cost the peak its place, unlike a null position.
  EXPECT_TRUE(std::isnan(l.peaks[1].height));
  ASSERT_EQ(l.warnings.size(), 1u);
  EXPECT_NE(l.warnings[0].message.find("peak '8' skipped"), std::string::npos);
  testing::expect_input_error(
      [&] {
        read_nmrstar(text.substr(0, text.find("_Peak_row_format.Position_3")) + "\n1 2 3 4 5\n" +
                         "stop_\nsave_\n",
                     "bad.str");
      },
      "", "bad.str", 8, "no Position_3 column");
}

// A deposition names a list's experiment in the entry's experiment list, by its Experiment_ID.
TEST(PeakFiles, NmrStarExperimentFromTheExperimentList) {
  // The list gives the ID 2, so the second row of the experiment loop must be found. Taking the
  // first row would yield an HSQC.
  const std::string text =
      "data_x\nsave_experiments\n_Experiment_list.Sf_category experiment_list\n"
      "loop_ _Experiment.ID _Experiment.Name\n1 '2D 1H-15N HSQC' 2 '3D CBCA(CO)NH'\nstop_\n"
      "save_\nsave_l\n_Spectral_peak_list.Sf_category spectral_peak_list\n"
      "_Spectral_peak_list.Experiment_ID 2\n"
      "loop_ _Spectral_dim.ID _Spectral_dim.Atom_type\n1 H 2 N 3 C\nstop_\nsave_\n";
  PeakFile f = read_nmrstar(text, "listed.str");
  ASSERT_EQ(f.lists.size(), 1u);
  EXPECT_EQ(f.lists[0].experiment, Experiment::Cbcaconh);
  // The text is the name from the experiment list, with its 3D prefix left in place.
  EXPECT_EQ(f.lists[0].experiment_text, "3D CBCA(CO)NH");
}

TEST(PeakFiles, MalformedNmrStar) {
  const std::string head =
      "data_x\nsave_l\n_Spectral_peak_list.Sf_category spectral_peak_list\n"
      "loop_ _Spectral_dim.ID _Spectral_dim.Atom_type\n1 H 2 N\nstop_\n";
  struct Case {
    std::string text;
    int line;
    const char* message_part;
  };
  // In the last case substr(7) cuts off "data_x" and its line end. The second copy then repeats a
  // frame within the same block, where the case before it opens a second block.
  const Case cases[] = {
      {head + "loop_ _Peak.ID\n1\nstop_\nloop_ _Peak_char.Peak_ID _Peak_char.Spectral_dim_ID "
              "_Peak_char.Chem_shift_val\n2 1 8.0\nstop_\nsave_\n",
       11, "peak '2' is not in the _Peak loop"},
      {head + "loop_ _Peak_char.Peak_ID _Peak_char.Spectral_dim_ID _Peak_char.Chem_shift_val\n1 3 "
              "8.0\nstop_\nsave_\n",
       8, "_Peak_char.Spectral_dim_ID '3' is not one of the dimensions 1..2"},
      {head + "loop_ _Peak.ID\n1\n1\nstop_\nsave_\n", 9, "peak '1' listed twice"},
      {"data_x\nsave_l\n_Spectral_peak_list.Sf_category spectral_peak_list\nsave_\n", 2,
       "has no _Spectral_dim loop"},
      {head + "save_\n" + head + "save_\n", 8, "a second data block"},
      {head + "save_\n" + head.substr(7) + "save_\n", 8, "a second save frame named 'l'"},
  };
  for (const Case& c : cases) {
    testing::expect_input_error([&] { read_nmrstar(c.text, "bad.str"); }, c.text, "bad.str", c.line,
                                c.message_part);
  }
}

}  // namespace
}  // namespace xpassign::peaks
