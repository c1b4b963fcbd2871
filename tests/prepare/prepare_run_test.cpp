// The whole program: a small peptide's Sparky lists to a folder, and the real xpassign run in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace xpassign::prepare {
namespace {

namespace fs = std::filesystem;

const fs::path kPeptide = fs::path(XPASSIGN_FIXTURES) / "prepare" / "peptide";

// Binary mode keeps the bytes as they are, so two files can be compared exactly. A file that
// cannot be opened gives an empty string, not an error.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // program started next reads it.
  std::ofstream(path, std::ios::binary) << text;
}

fs::path scratch(const std::string& name) {
  // Below the build tree: the tests of other builds on this machine may run at the same time.
  const fs::path dir = fs::current_path() / "scratch" / ("xpassign-prepare-test-" + name);
  // What an earlier run left is cleared first, because several tests count the entries of this
  // folder. Each caller therefore needs a name of its own.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

struct Outcome {
  // Stays -1 when there is no exit code, which no expected status equals.
  int status = -1;
  std::string out, err;
};

// Keeps spaces and other special characters of a path from the shell. The text itself must hold no
// single quote, which would end the quoting early.
std::string quoted(const std::string& s) {
  return "'" + s + "'";
}

// Runs a command with dir as its working folder, so relative names in it resolve there. The
// redirections belong to the command after "cd", so both capture files land in dir as well.
Outcome run(const fs::path& dir, const std::string& command) {
  const std::string line =
      "cd " + quoted(dir.string()) + " && " + command + " >stdout.txt 2>stderr.txt";
  const int raw = std::system(line.c_str());
  // system() gives a wait status, not an exit code, so it has to be decoded. The two files are
  // read here, before they are removed below.
  Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(dir / "stdout.txt"),
            read(dir / "stderr.txt")};
  // The capture files must go: the tests count what is left in the folder, and the program refuses
  // to replace a folder that holds files it did not write.
  fs::remove(dir / "stdout.txt");
  fs::remove(dir / "stderr.txt");
  return r;
}

// The output name and the extra options go in unquoted, so extra can hold several words, such as
// "--tol C=0.2". A relative output name ends up below the folder given to run().
std::string prepare_command(const std::string& out, const std::string& extra = "") {
  std::string c = quoted(XPASSIGN_PREPARE_EXE) + " --out " + out + " --sequence " +
                  quoted((kPeptide / "seq.fasta").string());
  // The experiments named as the options do, as a lab spells them, and by the file's name.
  for (const char* e : {"hsqc", "hnca", "hncacb", "cbcaconh"}) {
    // This gives "hsqc=", "hnca=" and "HNCA/CB=" before the path, and nothing before that of
    // cbcaconh.list, whose experiment must then come from the file name.
    const std::string named = e == std::string("hncacb")     ? "HNCA/CB="
                              : e == std::string("cbcaconh") ? ""
                                                             : std::string(e) + "=";
    c += " --peaks " + named + quoted((kPeptide / (std::string(e) + ".list")).string());
  }
  return c + " " + extra;
}

// Empty lines inside the text are kept as empty strings, which the search for the mapping's tables
// relies on. A newline at the very end adds no further line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PrepareRun, FolderRunsAsItIsAndPutsThePeptideInPlace) {
  const fs::path dir = scratch("peptide");
  const Outcome prepared = run(dir, prepare_command("prepared"));
  ASSERT_EQ(prepared.status, 0) << prepared.err;
  EXPECT_TRUE(prepared.err.empty()) << prepared.err;
  const fs::path out = dir / "prepared";
  for (const char* name : {"answers.txt", "mapping.tsv", "report.txt", "sequence.txt", "set1.txt",
                           "connect.txt", "sources/hnca.list", "sources/seq.fasta"})
    EXPECT_TRUE(fs::exists(out / name)) << name;
  EXPECT_EQ(read(out / "sources/hncacb.list"), read(kPeptide / "hncacb.list"));
  EXPECT_EQ(read(out / "sequence.txt"), "MQYKLVINGKTLKGET\n");

  // The three tables of the mapping, each after one empty line.
  const auto mapping = lines_of(read(out / "mapping.tsv"));
  ASSERT_FALSE(mapping.empty());
  EXPECT_EQ(mapping[0],
            "set\trecord\texperiment\tpeak_id\tatoms\tH\tN\tC\theight\tsource\tlist\trow");
  std::vector<std::size_t> blank;
  for (std::size_t i = 0; i < mapping.size(); ++i)
    if (mapping[i].empty()) blank.push_back(i);
  // This must hold before blank[0] and blank[1] are used as indexes below.
  ASSERT_EQ(blank.size(), 2u);
  EXPECT_EQ(mapping[blank[0] + 1], "residue\tchain\tsequence_code\tresidue_name\tcode");
  EXPECT_EQ(mapping[blank[0] + 2], "1\tA\t1\tMET\tM");
  // Between the two empty lines lie a header and one row per residue. With the empty lines at 100
  // and 118, 118 - 100 - 2 gives the 16 residues of the sequence.
  EXPECT_EQ(blank[1] - blank[0] - 2, 16u);
  EXPECT_EQ(mapping[blank[1] + 1], "set\tfile\texperiments\tdescription");

  // The report: per list what was read and joined, the spin systems, how the tolerances came.
  const std::string report = read(out / "report.txt");
  for (const char* holds : {"hncacb '", " read, ", " joined, ", "spin systems: 14 ", "H 0.",
                            "estimated from", "recommended run", "s on one core"})
    EXPECT_NE(report.find(holds), std::string::npos) << holds << "\n" << report;
  EXPECT_NE(prepared.out.find("14 spin systems"), std::string::npos) << prepared.out;

  // The program's own check of the answers and files finds nothing to warn about.
  const Outcome checked = run(out, quoted(XPASSIGN_CHECK_EXE) + " answers.txt");
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

  // A short run of the real program in the folder, from its own answers.
  std::string answers = read(out / "answers.txt");
  const auto answer_lines = lines_of(answers);
  // The edits below go by line position, so a change in the number of answers has to stop the test
  // here.
  ASSERT_EQ(answer_lines.size(), 13u);
  EXPECT_EQ(answer_lines[0], "sequence.txt");
  EXPECT_EQ(answer_lines[11], "rslt_");
  answers.replace(answers.find(answer_lines[9]), answer_lines[9].size(), "300 3000");
  // The newlines on both sides make the match a whole line; a short answer could otherwise match
  // inside a longer one. The + 2 covers those two newlines, which the new text puts back.
  answers.replace(answers.find("\n" + answer_lines[10] + "\n"), answer_lines[10].size() + 2,
                  "\n2\n");
  write(out / "answers.txt", answers);
  const Outcome assigned = run(out, quoted(XPASSIGN_EXE) + " < answers.txt");
  ASSERT_EQ(assigned.status, 0) << assigned.err;

  // Each residue's record, through the mapping's HSQC rows and the fixture's truth, is its own.
  std::map<int, std::string> hsqc_row_of_record;
  // Row 0 is the header, and blank[0] ends the first table. In its rows field 1 is the record,
  // field 2 the experiment and field 11 the row in the source list.
  for (std::size_t i = 1; i < blank[0]; ++i) {
    std::vector<std::string> f;
    std::stringstream row(mapping[i]);
    for (std::string field; std::getline(row, field, '\t');) f.push_back(field);
    if (f[2] == "hsqc") hsqc_row_of_record[std::stoi(f[1])] = f[11];
  }
  std::map<std::string, int> residue_of_hsqc_row;
  for (const std::string& line : lines_of(read(kPeptide / "key.tsv"))) {
    std::stringstream row(line);
    std::string experiment, index, kind, residue;
    row >> experiment >> index >> kind >> residue;
    // Only rows of kind "bb" count. The index stays text and is looked up with the mapping's row
    // field, so both files must write the number the same way.
    if (experiment == "hsqc" && kind == "bb") residue_of_hsqc_row[index] = std::stoi(residue);
  }
  int right = 0, held = 0;
  for (const std::string& line : lines_of(read(out / "rslt_002.txt"))) {
    if (line.size() < 10 || line[1] == 'Z') continue;
    // The columns are fixed: characters 2 to 5 hold the residue and 6 to 9 the record. The record
    // may carry a minus sign, which is dropped, and 0 means that the residue holds none.
    const int residue = std::stoi(line.substr(2, 4)),
              record = std::abs(std::stoi(line.substr(6, 4)));
    if (record == 0) continue;
    ++held;
    // Two look-ups lead from record to HSQC row to true residue. A record without an entry ends at
    // the default 0, which is no residue number, so it counts as held but not as right.
    right += residue_of_hsqc_row[hsqc_row_of_record[record]] == residue;
  }
  EXPECT_GE(held, 12);
  // One wrong placement is allowed: with 13 residues held, 12 must be right.
  EXPECT_GE(right, held - 1);
}

TEST(PrepareRun, ReplacesItsOwnOutputButNotAFolderOfResults) {
  const fs::path dir = scratch("replace");
  ASSERT_EQ(run(dir, prepare_command("prepared")).status, 0);
  const Outcome again = run(dir, prepare_command("prepared", "--tol C=0.2"));
  ASSERT_EQ(again.status, 0) << again.err;
  // The new tolerance in the file proves that the second run wrote the folder anew and did not
  // just leave the first one in place.
  EXPECT_NE(read(dir / "prepared/set1.txt").find(" 0.2000 "), std::string::npos);
  // Whatever a user or a run put anywhere in the tree keeps the folder from being replaced.
  const char* const foreign[] = {"rslt_001.txt", "sources/notes.txt", "sources/spectra/a.ft2",
                                 "spectra/a.ft2"};
  for (const char* name : foreign) {
    fs::create_directories((dir / "prepared" / name).parent_path());
    write(dir / "prepared" / name, "mine\n");
    const Outcome refused = run(dir, prepare_command("prepared"));
    EXPECT_EQ(refused.status, 2) << name;
    EXPECT_NE(refused.err.find("did not write"), std::string::npos) << refused.err;
    // A refusal must also leave the foreign file untouched.
    EXPECT_EQ(read(dir / "prepared" / name), "mine\n");
    fs::remove(dir / "prepared" / name);
    // Folders made for this case go too, so that the next case meets only its own foreign entry.
    // "sources" stays because the program wrote it, and fs::remove takes only an empty folder.
    if (fs::path(name).has_parent_path() && fs::path(name).parent_path() != "sources")
      fs::remove(dir / "prepared" / fs::path(name).parent_path());
  }
  // A link counts as foreign as well. Removing it below deletes the link itself, not what it
  // points to.
  fs::create_symlink("/", dir / "prepared/sources/root");
  EXPECT_EQ(run(dir, prepare_command("prepared")).status, 2);
  fs::remove(dir / "prepared/sources/root");
  // With the foreign entries gone the folder can be replaced again, so the refusals did not spoil
  // it.
  EXPECT_EQ(run(dir, prepare_command("prepared")).status, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}),
            1);  // no leftovers
}

// Under a limit the system sets, the write fails with the system's reason and the final file's
// name (not the temporary one), and the clean-up leaves nothing: with one file descriptor to
// spare the copy of a list fails; with a file-size limit a file is cut (SIGXFSZ ignored, EFBIG
// reported); standard output on a full device is a failure too.
TEST(PrepareRun, SystemLimitsFailCleanly) {
  const struct {
    const char* name;
    int resource;
    rlim_t limit;
    const char* out;
    const char* message;
  } cases[] = {
      {"descriptors", RLIMIT_NOFILE, 4, "/dev/null", "Too many open files"},
      {"file_size", RLIMIT_FSIZE, 200, "/dev/null", "prepared/set1.txt: File too large"},
      {"full_screen", RLIMIT_NOFILE, 64, "/dev/full",
       "cannot write standard output: No space left on device"},
  };
  for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' run-time needs descriptors of its own to report; four are too few.
    if (c.resource == RLIMIT_NOFILE && c.limit < 16) continue;
#endif
    const fs::path dir = scratch(c.name);
    // The messages go beside the folder, not into it, to keep the count of entries below true. The
    // file-size limit holds for this file too, so there the expected text must lie within its
    // first 200 bytes.
    const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
    // With exec the program takes the shell's place, so waitpid() sees the program's own status.
    const std::string command = "exec " + prepare_command("prepared");
    // A child process takes the limits and closed descriptors, which would otherwise stay in force
    // for the tests that follow.
    const pid_t pid = fork();
    if (pid == 0) {
      // _exit() skips the exit handlers and buffered output copied from the test runner. The code
      // 127 differs from the expected 2, so a failed set-up is not taken for the program's own
      // error.
      if (chdir(dir.c_str()) != 0) _exit(127);
      dup2(open(c.out, O_WRONLY), 1);
      dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);  // what the test runner left open
      // An ignored signal stays ignored across exec. Starting from the default action shows that
      // the program itself must survive SIGXFSZ.
      signal(SIGXFSZ, SIG_DFL);
      const rlimit limit{c.limit, c.limit};
      // The limit comes after the opens above, which need descriptors themselves, and before
      // execl, which passes it on to the program.
      setrlimit(c.resource, &limit);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    const std::string message = read(err);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << c.name << ": " << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    // With /dev/full only the output to the screen fails, after the folder was written, so one
    // entry remains. The other two cases must leave none.
    const bool written = std::string(c.out) == "/dev/full";  // the folder is whole
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), written ? 1 : 0)
        << c.name;
  }
}

struct BadCase {
  const char* what;
  std::string command;
  const char* error_holds;
};

TEST(PrepareRun, BadInputGetsOneLineAndNoFolder) {
  const fs::path dir = scratch("bad");
  write(dir / "broken.list",
        "      Assignment         w1         w2   Data Height\n\n"
        "  ?-?   120.1   8.1   100\n  ?-?   12x.5   7.9   100\n");
  std::string huge = "      Assignment         w1         w2   Data Height\n\n";
  // The loop includes k = 10000 and so writes 10001 rows.
  for (int k = 0; k <= 10000; ++k) huge += "  ?-?   120.1   8.1   100\n";
  write(dir / "huge.list", huge);
  write(dir / "far.list",
        "      Assignment         w1         w2   Data Height\n\n"
        "  ?-?   120.1   8.1   100\n  ?-?   1e28   7.9   100\n");
  write(dir / "tab\tname.list", "x\n");
  const std::string exe = quoted(XPASSIGN_PREPARE_EXE);
  const std::string seq = " --sequence " + quoted((kPeptide / "seq.fasta").string());
  // Several commands pair a bad option with broken.list, which is malformed too. The option's
  // error must be the one reported.
  const BadCase cases[] = {
      {"a malformed row", exe + " --out out" + seq + " --peaks hsqc=broken.list",
       "broken.list line 4"},
      {"a missing list", exe + " --out out" + seq + " --peaks hnca=missing.list", "missing.list"},
      {"a missing sequence",
       exe + " --out out --sequence none.fasta --peaks hsqc=" +
           quoted((kPeptide / "hsqc.list").string()),
       "none.fasta"},
      {"an unknown experiment", exe + " --out out" + seq + " --peaks hnxx=broken.list", "hnxx"},
      {"a file name that tells no experiment", exe + " --out out" + seq + " --peaks broken.list",
       "--peaks broken.list: the file's name does not tell the experiment"},
      {"a bad tolerance", exe + " --out out" + seq + " --peaks hsqc=broken.list --tol H=x",
       "--tol"},
      {"no output folder", exe + seq + " --peaks hsqc=broken.list", "--out"},
      {"a list no protein gives", exe + " --out out" + seq + " --peaks hsqc=huge.list",
       "10001 peaks"},
      {"no peak lists", exe + " --out out" + seq, "--nef, --star or --peaks"},
      {"a position far beyond any shift", exe + " --out out" + seq + " --peaks hsqc=far.list",
       "far.list line 4: list 'far.list' peak 2: position '1e28' ppm of dimension 1 lies outside "
       "-1000..1000 ppm"},
      {"a tab in a file name", exe + " --out out" + seq + " --peaks 'hsqc=tab\tname.list'",
       "--peaks hsqc: the file name 'tab\\x09name.list' holds a tab"},
  };
  for (const BadCase& c : cases) {
    const Outcome r = run(dir, c.command);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_NE(r.err.find("xpassign-prepare: "), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.error_holds), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.what;
  }
  // The four files written above are all that may remain; a temporary folder left behind would
  // raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 4);  // the lists
}

TEST(PrepareRun, KeptAssignmentsGiveTheResidueInAdvance) {
  const fs::path dir = scratch("keep");
  // The first HSQC peak is residue 8, an asparagine; assigned as such, its record becomes N8.
  std::string hsqc = read(kPeptide / "hsqc.list");
  const std::size_t first = hsqc.find("?-?");
  hsqc.replace(first, 3, "N8N-N8H");
  write(dir / "hsqc.list", hsqc);
  std::string command = prepare_command("kept", "--keep-assignments");
  // Points the hsqc option at the edited copy in the working folder; the other lists still come
  // from the fixture.
  command.replace(command.find(quoted((kPeptide / "hsqc.list").string())),
                  quoted((kPeptide / "hsqc.list").string()).size(), "hsqc.list");
  const Outcome r = run(dir, command);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string records = read(dir / "kept/set1.txt");
  EXPECT_NE(records.find(" 1 N8\n"), std::string::npos) << records;
  // This run reads the unedited list and lacks the option, so its records must show no N8.
  const Outcome plain = run(dir, prepare_command("plain"));
  EXPECT_EQ(read(dir / "plain/set1.txt").find("N8"), std::string::npos);
}

TEST(PrepareRun, HelpAndVersion) {
  const fs::path dir = scratch("help");
  const Outcome help = run(dir, quoted(XPASSIGN_PREPARE_EXE) + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--keep-assignments"), std::string::npos);
  const Outcome version = run(dir, quoted(XPASSIGN_PREPARE_EXE) + " --version");
  EXPECT_EQ(version.status, 0);
  // rfind() with position 0 can match only at the start, so this asks whether the output begins
  // with the program's name.
  EXPECT_EQ(version.out.rfind("xpassign-prepare ", 0), 0u);
}

}  // namespace
}  // namespace xpassign::prepare
