// The export of the consensus assignment, read back by the project's own STAR and Sparky readers.
#include "consensus/export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "peaklists/load_file.h"
#include "peaklists/nef_reader.h"
#include "peaklists/sparky_reader.h"
#include "peaklists/star.h"

namespace xpassign {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(XPASSIGN_FIXTURES) + "/";
const std::string kPrepared = kFixtures + "prepared";

std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (const char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Below the build tree, so that two builds' test runs never share a scratch file.
std::string scratch(const std::string& suffix) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder = fs::current_path() / "scratch";
  fs::create_directories(folder);
  return (folder / ("export_" + std::string(test->name()) + "_" + suffix)).string();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int status = -1;
  std::string err;
};

// The command on the five fixture runs, with `prepared` as the prepared folder.
Outcome export_to(const std::string& out, const std::vector<std::string>& extra = {},
                  const std::string& prepared = kPrepared) {
  std::string command = quoted(XPASSIGN_CONSENSUS_EXE) + " --prepared " + quoted(prepared) +
                        " --export " + quoted(out);
  for (const std::string& arg : extra) command.append(" ").append(quoted(arg));
  for (int r = 1; r <= 5; ++r) {
    const std::string run = kFixtures + "prepared_runs/rslt_00" + std::to_string(r) + ".txt";
    command.append(" ").append(quoted(run));
  }
  const std::string err = scratch("stderr");
  const int rc = std::system((command + " >/dev/null 2>" + quoted(err)).c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(err)};
}

// "A 2 GLN CA" -> value of the NEF shift list, and the loop's row count.
std::map<std::string, std::string> nef_shifts(const peaks::StarFile& star) {
  std::map<std::string, std::string> out;
  const auto frames = peaks::frames_of_category(star, "nef_chemical_shift_list");
  EXPECT_EQ(frames.size(), 1u);
  if (frames.empty()) return out;
  const peaks::StarLoop* loop = peaks::find_loop(*frames[0], "_nef_chemical_shift");
  EXPECT_NE(loop, nullptr);
  if (loop == nullptr) return out;
  for (std::size_t r = 0; r < loop->rows(); ++r) {
    out[loop->at(r, 0).text + " " + loop->at(r, 1).text + " " + loop->at(r, 2).text + " " +
        loop->at(r, 3).text] = loop->at(r, 4).text;
  }
  return out;
}

// What a peak is assigned to, dimension by dimension: "A 4 PHE H|A 4 PHE N|A 3 ILE CA".
std::string assigned(const peaks::Peak& peak) {
  std::string out;
  for (const peaks::DimensionAssignment& a : peak.assignment) {
    if (!out.empty()) out += "|";
    out += a.atom_name.empty()
               ? "?"
               : a.chain + " " + a.sequence_code + " " + a.residue_name + " " + a.atom_name;
  }
  return out;
}

TEST(Export, ShiftsAndPeakAssignmentsReadBack) {
  const std::string out = scratch("out");
  fs::remove_all(out);
  const Outcome done = export_to(out);
  ASSERT_EQ(done.status, 0) << done.err;

  // The NEF shift list: means of the original positions of the assigned peaks, full precision.
  const std::string nef = slurp(out + "/assigned.nef");
  const peaks::StarFile star = peaks::parse_star(nef, "assigned.nef");
  const std::map<std::string, std::string> shifts = nef_shifts(star);
  const std::pair<const char*, const char*> expected[] = {
      {"A 1 MET CA", "54.497"},   // the preceding residue's CA of the HNCACB record of Q2
      {"A 1 MET C", "170.494"},   // the HNCO record of Q2
      {"A 2 GLN CA", "55.1075"},  // own CA of Q2 and preceding CA of I3: 55.100 and 55.115
      {"A 2 GLN H", "8.9315"},    // HNCACB and HNCO
      {"A 5 VAL N", "121.101"},
  };
  for (const auto& [atom, shift] : expected) {
    ASSERT_TRUE(shifts.contains(atom)) << atom;
    EXPECT_EQ(shifts.at(atom), shift) << atom;
  }
  // K6 has its HNCO record in 4 of 5 runs only (a confidence of 0.81): not strong, so none of its
  // shifts, nor V5's carbonyl (from K6's HNCO record), are exported.
  EXPECT_FALSE(shifts.contains("A 6 LYS N"));
  EXPECT_FALSE(shifts.contains("A 5 VAL C"));
  EXPECT_EQ(shifts.size(), 22u);

  // Its peak lists: the NEF source's frame and the Sparky list as a frame, assigned.
  const peaks::PeakFile lists = peaks::read_nef(star, "assigned.nef");
  ASSERT_EQ(lists.lists.size(), 2u);
  const peaks::PeakList& hncacb = lists.lists[0];
  ASSERT_EQ(hncacb.peaks.size(), 20u);
  EXPECT_EQ(assigned(hncacb.peaks[2]), "A 4 PHE H|A 4 PHE N|A 3 ILE CA");
  EXPECT_EQ(assigned(hncacb.peaks[5]), "A 2 GLN H|A 2 GLN N|A 2 GLN CB");
  const peaks::PeakList& hnco = lists.lists[1];
  ASSERT_EQ(hnco.peaks.size(), 5u);
  EXPECT_EQ(assigned(hnco.peaks[2]), "A 2 GLN N|A 1 MET C|A 2 GLN H");
  EXPECT_EQ(assigned(hnco.peaks[3]), "?|?|?");
  EXPECT_EQ(hnco.peaks[0].position_text, (std::vector<std::string>{"115.067", "175.881", "8.299"}));

  // The Sparky lists say the same, in Sparky's words.
  const std::string sparky = slurp(out + "/sparky/hnco.list");
  const peaks::PeakList read = peaks::read_sparky(sparky, "hnco.list", peaks::Experiment::Hnco);
  ASSERT_EQ(read.peaks.size(), 5u);
  EXPECT_NE(sparky.find("  Q2N-M1C-Q2H    123.193    170.494      8.931"), std::string::npos)
      << sparky;
  EXPECT_NE(sparky.find("        ?-?-?    127.938"), std::string::npos) << sparky;
  std::vector<std::string> labels;  // the first word of every peak line
  std::istringstream lines(sparky);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string label;
    if (words >> label && label != "Assignment") labels.push_back(label);
  }
  ASSERT_EQ(labels.size(), read.peaks.size());
  for (std::size_t j = 0; j < read.peaks.size(); ++j) {
    EXPECT_EQ(read.peaks[j].position_text, hnco.peaks[j].position_text);
    std::vector<peaks::DimensionAssignment> parts;
    ASSERT_TRUE(peaks::parse_sparky_assignment(labels[j], 3, parts)) << labels[j];
    for (std::size_t d = 0; d < 3; ++d) {
      EXPECT_EQ(parts[d].atom_name, hnco.peaks[j].assignment[d].atom_name) << labels[j];
      EXPECT_EQ(parts[d].sequence_code, hnco.peaks[j].assignment[d].sequence_code) << labels[j];
    }
  }

  // A list from a NEF file has its 1H dimension last in Sparky's layout, the heights in full.
  EXPECT_NE(slurp(out + "/sparky/hncacb.list")
                .find("\n  F4N-F4CB-F4H    118.392     41.261      8.612       -555205\n"),
            std::string::npos);

  // NMR-STAR: the same shifts in an assigned chemical shift list, with the runs' agreement.
  const peaks::StarFile str = peaks::parse_star(slurp(out + "/assigned.str"), "assigned.str");
  const auto frames = peaks::frames_of_category(str, "assigned_chemical_shifts");
  ASSERT_EQ(frames.size(), 1u);
  const peaks::StarLoop* atoms = peaks::find_loop(*frames[0], "_Atom_chem_shift");
  ASSERT_NE(atoms, nullptr);
  ASSERT_EQ(atoms->rows(), shifts.size());
  const int seq = peaks::find_column(*atoms, "_Atom_chem_shift.Auth_seq_ID");
  const int atom = peaks::find_column(*atoms, "_Atom_chem_shift.Atom_ID");
  const int val = peaks::find_column(*atoms, "_Atom_chem_shift.Val");
  const int merit = peaks::find_column(*atoms, "_Atom_chem_shift.Assign_fig_of_merit");
  const int comp = peaks::find_column(*atoms, "_Atom_chem_shift.Comp_ID");
  ASSERT_TRUE(seq >= 0 && atom >= 0 && val >= 0 && merit >= 0 && comp >= 0);
  auto cell = [&](std::size_t r, int column) {
    return atoms->at(r, static_cast<std::size_t>(column)).text;
  };
  for (std::size_t r = 0; r < atoms->rows(); ++r) {
    const std::string key = "A " + cell(r, seq) + " " + cell(r, comp) + " " + cell(r, atom);
    ASSERT_TRUE(shifts.contains(key)) << key;
    EXPECT_EQ(cell(r, val), shifts.at(key)) << key;
    // The residue's calibrated confidence (the consensus table's), at most the runs' frequency:
    // every run agrees on Q2..V5, whose confidence, 0.99, is the lower.
    EXPECT_EQ(cell(r, merit), "0.99") << key;
  }

  // The table: one row an atom, with the original peaks.
  const std::string tsv = slurp(out + "/assignments.tsv");
  EXPECT_NE(tsv.find("\n2\tA\t2\tGLN\tQ\tCA\t55.1075\t0.0075\t0.99\t1\thncacb:5,hncacb:15\n"),
            std::string::npos)
      << tsv;
  fs::remove_all(out);
}

TEST(Export, AllTakesWhatIsNotStrong) {
  const std::string out = scratch("out");
  fs::remove_all(out);
  ASSERT_EQ(export_to(out, {"--all"}).status, 0);
  const std::map<std::string, std::string> shifts =
      nef_shifts(peaks::parse_star(slurp(out + "/assigned.nef"), "assigned.nef"));
  EXPECT_EQ(shifts.size(), 27u);
  EXPECT_EQ(shifts.at("A 5 VAL C"), "174.295");
  EXPECT_NE(slurp(out + "/sparky/hnco.list").find("  K6N-V5C-K6H    127.938"), std::string::npos);
  // An earlier export is replaced whole.
  ASSERT_EQ(export_to(out).status, 0);
  EXPECT_EQ(slurp(out + "/sparky/hnco.list").find("K6N"), std::string::npos);
  fs::remove_all(out);
}

TEST(Export, MeanAndSpreadKeepThePrecision) {
  struct Case {
    std::vector<std::string> values;
    const char* mean;
    const char* spread;
  };
  const Case cases[] = {
      {{"118.4031"}, "118.4031", "."},
      {{"8.301", "8.302"}, "8.3015", "0.0005"},
      {{"8.30", "8.31", "8.32"}, "8.31", "0.008"},
      {{"55.1", "55.1"}, "55.1", "0.0"},
      {{"-1.5", "-2.5"}, "-2.0", "0.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mean_text(c.values), c.mean) << c.values[0];
    EXPECT_EQ(spread_text(c.values), c.spread) << c.values[0];
  }
}

// A fault stops the export with one line and leaves nothing: neither OUT nor a temporary folder.
TEST(Export, BadInputLeavesNothing) {
  const std::string base = scratch("case");
  auto variant = [&](const std::string& name, const std::string& edit) {
    const std::string dir = base + "_" + name;
    std::system(("rm -rf " + quoted(dir) + " && cp -r " + quoted(kPrepared) + " " + quoted(dir) +
                 " && cd " + quoted(dir) + " && " + edit)
                    .c_str());
    return dir;
  };
  struct Case {
    const char* what;
    std::string prepared;
    const char* error;
  };
  const Case cases[] = {
      {"a source missing", variant("missing", "rm sources/hnco.list"), "hnco.list: cannot open"},
      {"a peak that is not in its source",
       variant("moved",
               "sed -i 's/^2\\t3\\thnco\\t3\\tH,N,C-1\\t8.931/2\\t3\\thnco\\t3\\tH,N,C-1\\t8.933/' "
               "mapping.tsv"),
       "peak '3' of sources/hnco.list: the 1H position 8.933 is 8.931 in the list"},
      {"a row the list does not have",
       variant("row",
               "sed -i 's/\\tsources\\/hnco.list\\t.\\t5$/\\tsources\\/hnco.list\\t.\\t9/' "
               "mapping.tsv"),
       "the list has no peak at row 9"},
      {"a source outside the folder",
       variant("outside", "sed -i 's|sources/hnco.list|../hnco.list|' mapping.tsv"),
       "is not inside the prepared folder"},
      {"a source that is not a peak list",
       variant("garbage", "printf 'x y\\n' > sources/hnco.list"), "hnco.list"},
  };
  for (const Case& c : cases) {
    const std::string out = base + "_out";
    fs::remove_all(out);
    const Outcome failed = export_to(out, {}, c.prepared);
    EXPECT_EQ(failed.status, 2) << c.what;
    EXPECT_NE(failed.err.find(c.error), std::string::npos) << c.what << ": " << failed.err;
    EXPECT_EQ(failed.err.find('\n'), failed.err.size() - 1) << c.what << ": " << failed.err;
    EXPECT_FALSE(fs::exists(out)) << c.what;
    for (const auto& entry : fs::directory_iterator(fs::path(out).parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find(fs::path(out).filename().string() + "."),
                std::string::npos)
          << c.what << ": " << entry.path();
    }
  }
  // A folder in the way that holds anything an export does not write is kept as it is, also
  // when it holds an earlier export's files besides.
  const char* const foreign[] = {"notes.txt", "spectra/a.ft2", "sparky/notes.txt"};
  const std::string taken = base + "_taken";
  for (const char* name : foreign) {
    fs::remove_all(taken);
    fs::create_directories((fs::path(taken) / name).parent_path());
    std::ofstream(taken + "/assignments.tsv") << "earlier\n";
    std::ofstream(taken + "/" + name) << "mine\n";
    const Outcome refused = export_to(taken);
    EXPECT_EQ(refused.status, 2) << name;
    EXPECT_NE(refused.err.find("did not write; give a new or empty folder"), std::string::npos)
        << refused.err;
    EXPECT_EQ(slurp(taken + "/" + name), "mine\n");
    EXPECT_EQ(slurp(taken + "/assignments.tsv"), "earlier\n");
  }
  std::system(("rm -rf " + quoted(base) + "_*").c_str());
}

}  // namespace
}  // namespace xpassign

namespace xpassign {
namespace {

// The same prepared data exported at another time, or prepared again later (a new mapping.tsv),
// gives the same bytes: the NEF file's date is that of the peak lists, not of the folder.
TEST(Export, SameDataGivesTheSameBytesWhenPreparedAgainLater) {
  std::string nef[2];
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 2; ++i) {
    const std::string dir = scratch("prepared" + std::to_string(i));
    fs::remove_all(dir);
    fs::copy(kPrepared, dir, fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(dir + "/sources"))
      fs::last_write_time(entry.path(), now - std::chrono::hours(48));
    fs::last_write_time(dir + "/mapping.tsv", now - std::chrono::hours(i));
    const std::string out = scratch("out" + std::to_string(i));
    fs::remove_all(out);
    ASSERT_EQ(export_to(out, {}, dir).status, 0);
    nef[i] = slurp(out + "/assigned.nef");
  }
  EXPECT_FALSE(nef[0].empty());
  EXPECT_EQ(nef[0], nef[1]);
}

}  // namespace
}  // namespace xpassign

namespace xpassign {
namespace {

// Residue codes are bytes of the result files and the mapping: on the page they are text, never
// markup, whatever they hold.
TEST(Export, PageShowsResidueCodesAsText) {
  const std::string dir = scratch("prepared");
  fs::remove_all(dir);
  fs::copy(kPrepared, dir, fs::copy_options::recursive);
  std::string command = "cd " + quoted(dir) +
                        " && sed -i 's/^1\\tA\\t1\\tMET\\tM$/1\\tA\\t1\\tMET\\t</; "
                        "s/^2\\tA\\t2\\tGLN\\tQ$/2\\tA\\t2\\tGLN\\t\\&/' mapping.tsv";
  std::string runs;
  for (int r = 1; r <= 5; ++r) {
    const std::string run = "rslt_00" + std::to_string(r) + ".txt";
    command += " && sed '1s/^ M/ </; 2s/^ Q/ \\&/' " + quoted(kFixtures + "prepared_runs/" + run) +
               " > " + run;
    runs.append(" ").append(quoted(dir + "/" + run));
  }
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string page = dir + "/page.html";
  ASSERT_EQ(std::system((quoted(XPASSIGN_CONSENSUS_EXE) + " --prepared " + quoted(dir) +
                         " --html " + quoted(page) + runs + " >/dev/null")
                            .c_str()),
            0);
  const std::string html = slurp(page);
  EXPECT_NE(html.find("<td>&lt;1</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>&amp;2</td>"), std::string::npos);
  EXPECT_EQ(html.find("<td><1"), std::string::npos);
  EXPECT_EQ(html.find("<title>&2"), std::string::npos);
  // The confidence's bins: every residue the consensus places (Q2..K6) counted in one of them.
  std::size_t at = html.find("<h2>Confidence</h2>");
  ASSERT_NE(at, std::string::npos);
  int counted = 0;
  while ((at = html.find("&#8211;", at)) != std::string::npos) {
    at = html.find("</td><td>", at) + 9;
    counted += std::atoi(html.c_str() + at);
  }
  EXPECT_EQ(counted, 5);
}

}  // namespace
}  // namespace xpassign
