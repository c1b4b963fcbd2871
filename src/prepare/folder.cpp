#include "prepare/folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "peaklists/peak_list.h"

namespace xpassign::prepare {

namespace fs = std::filesystem;

namespace {

// The names this program writes into its folder.
bool is_own_file(const std::string& name, bool is_directory) {
  if (is_directory) return name == "sources";
  static const char* const fixed[] = {"answers.txt", "mapping.tsv", "report.txt", "sequence.txt",
                                      "connect.txt"};
  if (std::find(std::begin(fixed), std::end(fixed), name) != std::end(fixed)) return true;
  if (name.size() < 8 || name.compare(0, 3, "set") != 0 || name.compare(name.size() - 4, 4, ".txt"))
    return false;
  const std::string digits = name.substr(3, name.size() - 7);
  return !digits.empty() &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

fs::path temporary_beside(const fs::path& dir, const char* tag) {
  const fs::path parent = dir.parent_path().empty() ? fs::path(".") : dir.parent_path();
  std::string name = ".";
  name += dir.filename().string();
  name += tag;
  name += "XXXXXX";
  std::string pattern = (parent / name).string();
  if (!mkdtemp(pattern.data()))
    throw input_error(parent.string(), 0, "cannot create a temporary folder here");
  return pattern;
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  out.close();
  if (!out) throw input_error(path.string(), 0, "cannot write the file");
}

}  // namespace

void check_output_folder(const std::string& dir) {
  std::error_code ec;
  const fs::path path(dir);
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  if (!fs::is_directory(fs::symlink_status(path, ec)))
    throw input_error(dir, 0, "the output folder exists and is not a folder");
  for (const fs::directory_entry& e : fs::directory_iterator(path, ec)) {
    const std::string name = e.path().filename().string();
    if (!is_own_file(name, e.is_directory(ec) && !e.is_symlink(ec)))
      throw input_error(dir, 0,
                       "the output folder holds '" + name +
                           "', which xpassign-prepare did not write; give a new or "
                           "empty folder");
  }
  if (ec) throw input_error(dir, 0, "cannot read the output folder: " + ec.message());
}

std::vector<std::string> source_copy_names(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  for (const std::string& file : files) {
    std::string base = fs::path(file).filename().string();
    if (base.empty() || base == "." || base == "..") base = "input";
    std::string name = "sources/" + base;
    for (int k = 2; std::find(names.begin(), names.end(), name) != names.end(); ++k)
      name = "sources/" + std::to_string(k) + "-" + base;
    names.push_back(name);
  }
  return names;
}

void write_folder(const std::string& dir, const FolderContent& content) {
  check_output_folder(dir);
  const fs::path target(dir);
  const fs::path temp = temporary_beside(target, ".prepare-");
  std::error_code ec;
  try {
    fs::create_directory(temp / "sources");
    for (const auto& [name, text] : content.files) write_file(temp / name, text);
    for (const auto& [name, from] : content.copies) {
      if (!fs::copy_file(from, temp / name, fs::copy_options::overwrite_existing, ec))
        throw input_error(from, 0, "cannot copy into the output folder: " + ec.message());
    }
    fs::permissions(temp,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    if (!fs::exists(target)) {
      fs::rename(temp, target);
      return;
    }
    // An empty folder is replaced in one step; an earlier output is moved aside first.
    fs::rename(temp, target, ec);
    if (!ec) return;
    const fs::path old = temporary_beside(target, ".old-");
    fs::remove(old);
    fs::rename(target, old);
    fs::rename(temp, target, ec);
    if (ec) {
      fs::rename(old, target);
      throw input_error(dir, 0, "cannot put the new folder in place: " + ec.message());
    }
    fs::remove_all(old, ec);
  } catch (const fs::filesystem_error& e) {
    fs::remove_all(temp, ec);
    throw input_error(dir, 0, std::string("cannot write the output folder: ") + e.code().message());
  } catch (...) {
    fs::remove_all(temp, ec);
    throw;
  }
}

}  // namespace xpassign::prepare
