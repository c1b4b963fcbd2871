// The prepared folder is written whole or not at all: into a temporary folder beside it, renamed
// into place at the end.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xpassign::prepare {

struct FolderContent {
  std::vector<std::pair<std::string, std::string>> files;   // name in the folder, content
  std::vector<std::pair<std::string, std::string>> copies;  // name in the folder, file to copy
};

// The folder may be missing, empty, or hold only what an earlier run of this program wrote (its
// whole tree: a copy in sources/ only when the earlier report or mapping names it); anything else
// (result files of a run, a user's notes) is kept from harm: an input error.
void check_output_folder(const std::string& dir);

// Writes everything, then puts it in place of dir; on failure or a stop signal nothing of it is
// left. Returns the earlier folder when something appeared in it while it was replaced (then it
// is kept beside dir under a hidden name, not deleted).
std::optional<std::string> write_folder(const std::string& dir, const FolderContent& content);

// "sources/<file name>" for each input file, made unique when two share a name.
std::vector<std::string> source_copy_names(const std::vector<std::string>& files);

}  // namespace xpassign::prepare
