// Experiment names as users, analysis programs and classification codes write them.
#include "peaklists/experiment.h"

#include <gtest/gtest.h>

namespace xpassign::peaks {
namespace {

TEST(Experiment, FromText) {
  using enum Experiment;
  // Spellings differ in brackets, case, spaces and dimension prefixes, yet name the same
  // experiment. An HSQC counts when it names 15N or no nucleus, so "13C HSQC" is Unknown. A
  // bracket left open still reads ("H[N[co[CA]"), while an either-or of CA and CO fits no known
  // experiment and gives Unknown.
  const std::pair<const char*, Experiment> cases[] = {
      {"HNCA", Hnca},
      {"3D HNCA", Hnca},
      {"HNcoCA", Hncoca},
      {"HN(CO)CA", Hncoca},
      {"HNCA/CB", Hncacb},
      {"HNCACB", Hncacb},
      {"CBCANH", Hncacb},
      {"HNcoCA/CB", Cbcaconh},
      {"CBCA(CO)NH", Cbcaconh},
      {"HN(CO)CACB", Cbcaconh},
      {"HNCO", Hnco},
      {"HN(CA)CO", Hncaco},
      {"HNcaCO", Hncaco},
      {"15N HSQC/HMQC", Hsqc},
      {"2D 1H-15N HSQC", Hsqc},
      {"15N-TROSY", Hsqc},
      {"  hsqc ", Hsqc},
      {"H[N]", Hsqc},
      {"H[N[CA]]", Hnca},
      {"H[N[co[CA]]]", Hncoca},
      {"H[N[CO]]", Hnco},
      {"H[N[ca[CO]]]", Hncaco},
      {"H[N[{CA|ca[Cali]}]]", Hncacb},
      {"H[N[co[{CA|ca[C]}]]]", Cbcaconh},
      {"h{CA|Cca}coNH", Cbcaconh},
      {"HNCACO", Hncaco},
      {"NOESY", Unknown},
      {"H[C]", Unknown},
      {"HCCH-TOCSY", Unknown},
      {"", Unknown},
      {"H[N[co[CA]", Hncoca},
      {"H[N[CA|CO]]", Unknown},
      {"13C HSQC", Unknown},
      {"1H-13C HMQC", Unknown},
      {"15N-NOESY-HSQC", Unknown},
      {"TROSY-HNCA", Hnca},
      {"1H15N HSQC", Hsqc},
      {"15NHSQC/HMQC", Hsqc},
      {"1H15NHSQC", Hsqc},
      {"HNHA", Unknown},
  };
  for (const auto& [text, experiment] : cases) {
    EXPECT_EQ(experiment_from_text(text), experiment) << text;
  }
}

// Files and frames as labs name them.
TEST(Experiment, FromName) {
  using enum Experiment;
  // The experiment is found inside a longer name, past folders, extensions, field strengths and
  // frame prefixes. A 13C beside hsqc still rules it out, as it does in free text.
  const std::pair<const char*, Experiment> cases[] = {
      {"hnca.list", Hnca},
      {"data/HNCACB_peaks.txt", Hncacb},
      {"cbca(co)nh.list", Cbcaconh},
      {"HNcoCA.peaks", Hncoca},
      {"hsqc_800MHz.list", Hsqc},
      {"HSQC_15N.list", Hsqc},
      {"nef_nmr_spectrum_HNCA`1`", Hnca},
      {"nef_nmr_spectrum_hsqc_13C`1`", Unknown},
      {"spectral_peak_list_HN(CO)CA", Hncoca},
      {"hnco_final_picked.xpk", Hnco},
      {"noesy.list", Unknown},
      {"peaks.list", Unknown},
      {".list", Unknown},
  };
  for (const auto& [name, experiment] : cases) {
    EXPECT_EQ(experiment_from_name(name), experiment) << name;
  }
}

TEST(Experiment, NucleusOfAnAxis) {
  // The isotope number may stand on either side of the letter, and the carbon atom names CA and CO
  // count as C. 2H is Other and not H, although it is a hydrogen isotope.
  const std::pair<const char*, Nucleus> cases[] = {
      {"1H", Nucleus::H},  {" h ", Nucleus::H}, {"H1", Nucleus::H},     {"HN", Nucleus::H},
      {"15N", Nucleus::N}, {"N15", Nucleus::N}, {"13C", Nucleus::C},    {"C13", Nucleus::C},
      {"CA", Nucleus::C},  {"CO", Nucleus::C},  {"2H", Nucleus::Other}, {"31P", Nucleus::Other},
  };
  for (const auto& [text, nucleus] : cases) EXPECT_EQ(nucleus_from_text(text), nucleus) << text;
}

TEST(Experiment, CommandLineNamesRoundTrip) {
  const char* names[] = {"hsqc", "hnco", "hncaco", "hnca", "hncoca", "hncacb", "cbcaconh"};
  for (const char* name : names) {
    Experiment e = experiment_from_option(name);
    // Unknown is what a name that is not an option gives, so this catches an option dropped from
    // the lookup.
    EXPECT_NE(e, Experiment::Unknown) << name;
    EXPECT_STREQ(option_name(e), name);
    // The display name must stay readable by the free-text parser, or a printed name could not be
    // read back.
    EXPECT_EQ(experiment_from_text(display_name(e)), e) << display_name(e);
  }
  EXPECT_EQ(experiment_from_option("HNCA"), Experiment::Hnca);
  // Options ignore case but take no other spelling: "hn(co)ca" is refused here, though
  // experiment_from_text accepts it.
  EXPECT_EQ(experiment_from_option("hn(co)ca"), Experiment::Unknown);
  EXPECT_EQ(dimension_count(Experiment::Hsqc), 2);
  EXPECT_EQ(dimension_count(Experiment::Cbcaconh), 3);
}

}  // namespace
}  // namespace xpassign::peaks
