#include "consensus/export_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "consensus/export_common.h"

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
    out += std::to_string(s.residue + 1) + "\t" + (r.chain.empty() ? "." : r.chain) + "\t" +
           r.sequence_code + "\t" + r.residue_name + "\t" + std::string(1, r.code) + "\t" + s.atom +
           "\t" + mean_text(s.values) + "\t" + spread_text(s.values) + "\t" +
           two_decimals(s.confidence) + "\t" + std::to_string(s.conflicts) + "\t" + peak_list +
           "\n";
  }
  return out;
}

namespace {

void put(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fail_export("cannot create " + path.string() + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int error = errno;
  if (std::fclose(f) != 0 || !written) {
    fail_export("cannot write " + path.string() + ": " + std::strerror(written ? errno : error));
  }
}

// An earlier export, or an empty folder: what OUT may replace.
bool replaceable(const fs::path& out) {
  std::error_code ec;
  if (!fs::is_directory(out, ec)) return false;
  if (fs::is_empty(out, ec)) return true;
  return fs::is_regular_file(out / "assignments.tsv", ec);
}

}  // namespace

void write_folder(const std::string& out, const ExportTexts& texts) {
  const fs::path target(out);
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(target, ec));
  if (exists && !replaceable(target)) {
    fail_export("--export " + out + ": it exists and is not an earlier export; give a new folder");
  }
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temp = (parent / (target.filename().string() + ".XXXXXX")).string();
  if (mkdtemp(temp.data()) == nullptr) {
    fail_export("cannot create a folder beside " + out + ": " + std::strerror(errno));
  }
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temp.c_str(), 0777 & ~mask);
  try {
    put(fs::path(temp) / "assigned.nef", texts.nef);
    put(fs::path(temp) / "assigned.str", texts.star);
    put(fs::path(temp) / "assignments.tsv", texts.tsv);
    fs::create_directory(fs::path(temp) / "sparky");
    for (const auto& [name, text] : texts.sparky) put(fs::path(temp) / "sparky" / name, text);
    std::string old;
    if (exists) {
      old = (parent / (target.filename().string() + ".old.XXXXXX")).string();
      if (mkdtemp(old.data()) == nullptr || std::rename(out.c_str(), old.c_str()) != 0) {
        fail_export("cannot move the earlier export " + out + " aside: " + std::strerror(errno));
      }
    }
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
      const int error = errno;
      if (!old.empty()) std::rename(old.c_str(), out.c_str());
      fail_export("cannot rename the export to " + out + ": " + std::strerror(error));
    }
    if (!old.empty()) fs::remove_all(old, ec);
  } catch (...) {
    fs::remove_all(temp, ec);
    throw;
  }
}

}  // namespace xpassign
