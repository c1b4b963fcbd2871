/*
 * Carries one request from result files to the returned table. The files are read and merged into
 * a consensus. When a prepared folder is given, its records and connections are checked against
 * the runs and weighed into `consensus.evidence`, which has to be filled before the export and the
 * reports that take the consensus. The picture and the page are built as whole strings and go
 * through one writer that renames a temporary file into place. Target checks keep a mistyped
 * option from replacing an input file.
 */
#include "consensus/consensus_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "consensus/consensus.h"
#include "consensus/consensus_report.h"
#include "consensus/evidence.h"
#include "consensus/export.h"
#include "consensus/html_report.h"
#include "consensus/mapping.h"
#include "formats/result_files.h"
#include "io/fatal.h"

namespace xpassign {

namespace {

// Written beside its final name and renamed over it at the end, so that a failure leaves no
// half-written picture.
void write_file(const std::string& path, const std::string& text) {
  // mkstemp fills in the X characters inside this string, so it must be writable. The temporary
  // file shares the target's folder because rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) throw failure("cannot create " + path + ": " + std::strerror(errno), false);
  // The mask can only be read by setting it, so it is set to 0 and put back at once. mkstemp
  // creates the file for its owner alone; with a mask of 022 the fchmod below turns that into
  // 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // as if created under its own name
  std::FILE* out = fdopen(fd, "wb");
  bool ok = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Saved now, since the close calls below may change errno before the message is built.
  int error = errno;
  if (out == nullptr) {
    close(fd);
  } else if (std::fclose(out) != 0 && ok) {
    // Buffered bytes may reach the disk only in fclose, so a full disk can show up here first. An
    // earlier write error keeps its own errno.
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    std::remove(temp.c_str());
    throw failure("cannot write " + path + ": " + std::strerror(error), false);
  }
}

// A result file is named as the program names them: five characters, the run number in three
// digits, ".txt".
bool named_like_result(const std::string& path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (!name.ends_with(".txt") || name.size() < 7) return false;
  // The three characters before ".txt": in "rslt_001.txt", 12 long, they start at 5 and are "001".
  // The characters before them are not looked at, so "plot123.txt" counts as a result name too.
  const std::string digits = name.substr(name.size() - 7, 3);
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

bool starts_like_svg(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  char head[5] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, in);
  std::fclose(in);
  // Bounded by `got`, because `head` has no terminating zero and a short file fills only part of
  // it.
  const std::string_view start(head, got);
  return start == "<?xml" || start.starts_with("<svg");
}

// The picture never replaces one of the result files, nor anything that is not a picture: a
// shell pattern such as `--svg rslt_00*.txt` puts the first result file after --svg.
void check_picture_target(const ConsensusRequest& options) {
  const std::string& path = *options.svg_file;
  const auto refuse = [&](const std::string& why) {
    throw failure("--svg " + path + ": " + why + "; it is not overwritten", false);
  };
  if (named_like_result(path)) refuse("the name is that of a result file");
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return;
  for (const std::string& input : options.files) {
    struct stat in {};
    // Device and inode together identify a file, so a link or another spelling of the path to an
    // input is caught as well.
    if (stat(input.c_str(), &in) == 0 && in.st_dev == target.st_dev && in.st_ino == target.st_ino) {
      refuse("it is the result file " + input);
    }
  }
  if (S_ISREG(target.st_mode) && target.st_size > 0 && !starts_like_svg(path)) {
    refuse("the file exists and is not an SVG picture");
  }
}

// The page replaces nothing but an earlier page: `--html rslt_*.txt` must not eat a result file.
void check_page_target(const ConsensusRequest& request) {
  const std::string& path = *request.html_file;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return;
  // Exactly the length of "<!DOCTYPE html>", so a file that is shorter, or differs in case, does
  // not match. An empty file holds nothing to lose and passes.
  char head[15] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, in);
  std::fclose(in);
  if (got > 0 && std::string_view(head, got) != "<!DOCTYPE html>")
    throw failure("--html " + path +
                      ": the file exists and is not a report page; it is not "
                      "overwritten",
                  false);
}

}  // namespace

std::string run_consensus(const ConsensusRequest& request) {
  // Done before any file is read, so that a bad --svg ends the run at once.
  if (request.svg_file) check_picture_target(request);
  const ResultRuns runs = read_result_files(request.files, request.sets);
  std::vector<std::string> labels;
  Mapping mapping;
  std::vector<SetRecords> records;
  if (request.prepared) {
    mapping = load_mapping(*request.prepared);
    records = read_records(*request.prepared, mapping.sets.size());
    // Records are looked up by the numbers in the result files, so the prepared folder has to fit
    // these runs before any evidence is drawn from it.
    check_fit(mapping, record_counts(records), runs, request.files);
    check_values(records, request.files[0], runs.layout);
    labels = set_labels(mapping);
  }
  Consensus consensus = form_consensus(runs);
  if (request.prepared) {
    consensus.evidence = weigh_links(consensus, records, read_connections(*request.prepared));
    // The evidence must exist by now: margins and raw agreement are filled into the entries
    // weigh_links made, one per residue.
    add_margins(consensus.evidence, consensus, find_margins(request.files[0], consensus.nres));
    consensus.cb_links = shows_cb(mapping);
    const std::vector<std::string> raw = unrefined_files(request.files);
    if (!raw.empty())
      add_raw_agreement(consensus.evidence, consensus, read_result_files(raw, request.sets));
  }
  // The export takes the mapping and the folder it came from, so `export_dir` needs `prepared`
  // just as the page does.
  if (request.export_dir) {
    const ExportSummary exported = write_export(*request.export_dir, *request.prepared, mapping,
                                                consensus, request.all, request.min_freq);
    // The notice goes to stderr, which keeps standard output to the table alone.
    std::fputs(export_notice(exported, *request.export_dir).c_str(), stderr);
  }
  if (request.svg_file) {
    write_file(*request.svg_file, svg_report(consensus, request.min_freq, labels));
  }
  if (request.html_file) {
    check_page_target(request);
    write_file(*request.html_file, html_report(consensus, mapping, request.min_freq,
                                               read_prepare_notes(*request.prepared)));
  }
  return request.csv ? csv_report(consensus, request.min_freq)
                     : text_report(consensus, request.min_freq);
}

}  // namespace xpassign
