// An output folder written whole or not at all, and never over anything its program did not
// write: the new folder is made beside it under a temporary name, the old one (when it holds only
// what an earlier run wrote) is moved aside, checked again, and removed entry by entry only after
// the new one is in place. Stop signals while the folder is written are noted, the temporary
// folder removed and the program stopped; the swap itself is not interrupted by them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace xpassign::folders {

struct Entry {
  std::string path;  // relative to the folder, '/' between components
  bool directory = false;
};

// Whether an entry of the existing output folder `root` is one its program writes. A symbolic
// link or an entry of another kind is never asked about: it is foreign.
using OwnTest = std::function<bool(const std::filesystem::path& root, const Entry&)>;

// What a program may replace, and how its refusal reads.
struct FolderRules {
  OwnTest own;
  std::string what;     // "the output folder"
  std::string program;  // "xpassign-prepare"
};

// Every entry below `dir`, parents before their children, when each passes `own`; otherwise
// the input error "<label>: <what> holds '<entry>', which <program> did not write; give a new
// or empty folder". A missing folder has no entries; one that is not a folder is refused.
std::vector<Entry> owned_entries(const std::filesystem::path& dir, const std::string& label,
                                 const FolderRules& rules);

// A new folder being written beside `target`.
struct FolderWrite {
  std::filesystem::path target;
  std::filesystem::path temp;
  std::vector<Entry> written;  // what is in `temp`, in the order made
  bool signals_noted = false;
};

// Creates the temporary folder (".<name><tag>XXXXXX" beside the target) and notes stop signals
// from now on, until finish_folder or abandon_folder.
FolderWrite begin_folder(const std::filesystem::path& target, const std::string& tag);

// Each checks for a noted stop signal first (throws StopRequest); failures name the file.
void add_file(FolderWrite& w, const std::string& path, const std::string& content);
void add_copy(FolderWrite& w, const std::string& path, const std::filesystem::path& from);
void add_directory(FolderWrite& w, const std::string& path);

// Puts the new folder in place of the target. The old target is moved aside and checked again
// by the rules (a file that appeared in it meanwhile puts it back and fails); its checked entries
// are removed after the swap. Returns the old folder when something not checked was left in it
// (kept, not deleted). A stop signal noted before the swap stops the program instead.
std::optional<std::filesystem::path> finish_folder(FolderWrite& w, const FolderRules& rules);

// Removes what was written, by name only: no descriptor is needed, so it works when a limit on
// open files is what failed. Never throws.
void abandon_folder(FolderWrite& w) noexcept;

// The whole write: begin, `fill`, finish; a failure or a stop signal in between abandons it.
std::optional<std::filesystem::path> write_folder(const std::filesystem::path& target,
                                                  const std::string& tag, const FolderRules& rules,
                                                  const std::function<void(FolderWrite&)>& fill);

}  // namespace xpassign::folders
