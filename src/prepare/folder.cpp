/*
 * Writes the program's output folder and decides which entries already in a folder count as its
 * own. The check and the write hand the same rules to the folders library, whose callback is
 * is_own_entry: it judges top-level entries by name alone, and files in sources/ by whether the
 * mapping or report there mentions them. source_copy_names picks the names for input copies, and
 * its numbering must stay in the form is_own_source takes apart.
 */
#include "prepare/folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "folders/folder_swap.h"
#include "peaklists/peak_list.h"

namespace xpassign::prepare {

namespace fs = std::filesystem;

namespace {

// The names this program writes at the top of its folder.
bool is_own_top(const std::string& name, bool is_directory) {
  // The kind matters as well as the name: a directory called report.txt is not the program's own,
  // nor is a plain file called sources.
  if (is_directory) return name == "sources";
  static const char* const fixed[] = {"answers.txt", "mapping.tsv", "report.txt", "sequence.txt",
                                      "connect.txt"};
  if (std::find(std::begin(fixed), std::end(fixed), name) != std::end(fixed)) return true;
  // The shortest match is set1.txt, 8 characters; testing the length first also keeps the
  // subtraction of 4 from wrapping round.
  if (name.size() < 8 || name.compare(0, 3, "set") != 0 || name.compare(name.size() - 4, 4, ".txt"))
    return false;
  // The 7 is "set" plus ".txt": set12.txt has 9 characters, which leaves the 2 digits "12".
  const std::string digits = name.substr(3, name.size() - 7);
  return !digits.empty() &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file that cannot be opened reads as empty text, so a missing mapping or report simply names
// nothing.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether `text` names a file `name` as a whole last path component ("/x/peaks.nef," or
// "sources/peaks.nef\t").
bool names_file(const std::string& text, const std::string& name) {
  static const std::string before = "/ \t(";
  static const std::string after = "\t\n ,):'";
  // The search goes on after a partial hit, so "my-peaks.nef" does not hide a later
  // "sources/peaks.nef".
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    const bool starts = at == 0 || before.find(text[at - 1]) != std::string::npos;
    const bool ends = end == text.size() || after.find(text[end]) != std::string::npos;
    if (starts && ends) return true;
  }
  return false;
}

// A copy in sources/ is one an earlier run made when its report or mapping names its input:
// "sources/2-peaks.nef" is the copy of a second input named peaks.nef.
bool is_own_source(const fs::path& root, const std::string& name) {
  // The line break keeps the mapping's last word and the report's first from running together into
  // one name.
  const std::string texts = read_text(root / "mapping.tsv") + "\n" + read_text(root / "report.txt");
  if (names_file(texts, "sources/" + name)) return true;
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  // Something must follow the hyphen: "2-peaks.nef" is looked up as "peaks.nef", but "2-" as it
  // stands.
  const bool numbered = digits > 0 && digits + 1 < name.size() && name[digits] == '-';
  return names_file(texts, numbered ? name.substr(digits + 1) : name);
}

bool is_own_entry(const fs::path& root, const folders::Entry& e) {
  const std::size_t slash = e.path.find('/');
  // Only files directly inside sources/ can be own; a subdirectory there, or anything below one,
  // is not.
  if (slash == std::string::npos) return is_own_top(e.path, e.directory);
  const std::string rest = e.path.substr(slash + 1);
  return e.path.compare(0, slash, "sources") == 0 && !e.directory &&
         rest.find('/') == std::string::npos && is_own_source(root, rest);
}

const folders::FolderRules kRules{is_own_entry, "the output folder", "xpassign-prepare"};

}  // namespace

void check_output_folder(const std::string& dir) {
  folders::owned_entries(dir, dir, kRules);
}

std::vector<std::string> source_copy_names(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  for (const std::string& file : files) {
    std::string base = fs::path(file).filename().string();
    // A path ending in a slash has no file name, and the dot names would point at a directory
    // instead of a new file.
    if (base.empty() || base == "." || base == "..") base = "input";
    std::string name = "sources/" + base;
    // Compares with every name given so far, not just equal inputs: a/peaks.nef, 2-peaks.nef and
    // b/peaks.nef become sources/peaks.nef, sources/2-peaks.nef and sources/3-peaks.nef.
    for (int k = 2; std::find(names.begin(), names.end(), name) != names.end(); ++k)
      name = "sources/" + std::to_string(k) + "-" + base;
    names.push_back(name);
  }
  return names;
}

std::optional<std::string> write_folder(const std::string& dir, const FolderContent& content) {
  const auto kept = folders::write_folder(dir, ".prepare-", kRules, [&](folders::FolderWrite& w) {
    // Added before the copies, whose names from source_copy_names lie inside it, and present even
    // when there are none.
    folders::add_directory(w, "sources");
    for (const auto& [name, text] : content.files) folders::add_file(w, name, text);
    for (const auto& [name, from] : content.copies) folders::add_copy(w, name, from);
  });
  if (!kept) return std::nullopt;
  return kept->string();
}

}  // namespace xpassign::prepare
