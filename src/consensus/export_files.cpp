/*
 * Turns a finished export into files: one function makes the table of assignments as text, the
 * other hands all the texts to the folder writer in one callback. The rules passed along say which
 * entries of an existing folder count as an export's own, so the names written and the names
 * recognised have to change together.
 */
#include "consensus/export_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "consensus/export_common.h"
#include "folders/folder_swap.h"

namespace xpassign {

using namespace exporting;

namespace fs = std::filesystem;

std::string assignments_text(const Mapping& mapping, const ExportPlan& plan) {
  std::string out =
      "residue\tchain\tsequence_code\tresidue_name\tcode\tatom\tshift\tuncertainty\tconfidence\t"
      "conflicts\tpeaks\n";
  for (const AtomShift& s : plan.shifts) {
    const MappedResidue& r = mapping.residues[static_cast<std::size_t>(s.residue)];
    std::string peak_list;
    for (const std::string& p : s.peaks) peak_list += (peak_list.empty() ? "" : ",") + p;
    // The residue column counts from 1 while s.residue is an index from 0. The fields follow the
    // order of the header, so a new column goes into both.
    out += std::to_string(s.residue + 1) + "\t" + (r.chain.empty() ? "." : r.chain) + "\t" +
           r.sequence_code + "\t" + r.residue_name + "\t" + std::string(1, r.code) + "\t" + s.atom +
           "\t" + mean_text(s.values) + "\t" + spread_text(s.values) + "\t" +
           two_decimals(s.confidence) + "\t" + std::to_string(s.conflicts) + "\t" + peak_list +
           "\n";
  }
  return out;
}

namespace {

// What an export writes: its three files and sparky/ with one list per experiment.
bool is_own_export_entry(const fs::path&, const folders::Entry& e) {
  if (e.path == "assigned.nef" || e.path == "assigned.str" || e.path == "assignments.tsv")
    return !e.directory;
  if (e.path == "sparky") return e.directory;
  const std::string prefix = "sparky/";
  // At least one character has to stand before ".list": "sparky/a.list" passes with 13 characters,
  // "sparky/.list" with 12 does not.
  return !e.directory && e.path.compare(0, prefix.size(), prefix) == 0 &&
         e.path.find('/', prefix.size()) == std::string::npos &&
         e.path.size() > prefix.size() + 5 && e.path.compare(e.path.size() - 5, 5, ".list") == 0;
}

const folders::FolderRules kExportRules{is_own_export_entry, "the export folder",
                                        "xpassign-consensus --export"};

}  // namespace

void write_folder(const std::string& out, const ExportTexts& texts) {
  folders::write_folder(out, ".export-", kExportRules, [&](folders::FolderWrite& w) {
    folders::add_file(w, "assigned.nef", texts.nef);
    folders::add_file(w, "assigned.str", texts.star);
    folders::add_file(w, "assignments.tsv", texts.tsv);
    folders::add_directory(w, "sparky");
    // A name without the ending .list would not be recognised by is_own_export_entry when the
    // folder is written again.
    for (const auto& [name, text] : texts.sparky) folders::add_file(w, "sparky/" + name, text);
  });
}

}  // namespace xpassign
