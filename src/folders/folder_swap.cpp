/*
 * Builds an output folder in a temporary sibling of the target and swaps it in with renames.
 * write_folder sets the order: check the existing target, begin_folder, the caller's fill through
 * the add functions, then finish_folder, with abandon_folder on an exception. A FolderWrite
 * carries the state between these steps, and its `written` list is what the cleanup deletes by
 * name. The signal flag and the saved signal actions are shared by the whole process, so one
 * folder must be finished or abandoned before the next is begun.
 */
#include "folders/folder_swap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/fatal.h"
#include "io/stop_signal.h"

namespace xpassign::folders {

namespace fs = std::filesystem;

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler does no more than store to this flag, because little else is allowed inside a signal
// handler; the exception is thrown later, from ordinary code in stop_if_noted.
volatile std::sig_atomic_t noted_signal = 0;
// Indexed like kStopSignals: entry i is the action that signal i had before, so both arrays and
// the loops over them must keep the same length.
struct sigaction previous_actions[3];

extern "C" void note_stop(int signal) {
  noted_signal = signal;
}

void note_stop_signals() {
  noted_signal = 0;
  struct sigaction action {};
  action.sa_handler = note_stop;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) {
    sigaction(kStopSignals[i], nullptr, &previous_actions[i]);
    // A signal ignored when the program started (nohup) stays ignored.
    if (previous_actions[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
  }
}

// A second call does nothing, as signals_noted is cleared. This matters when finish_folder has
// restored the actions and then throws for a noted signal: abandon_folder calls this again.
void restore_stop_signals(FolderWrite& w) {
  if (!w.signals_noted) return;
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &previous_actions[i], nullptr);
  w.signals_noted = false;
}

// The stop signals held back (not lost) while the swap's few renames run.
struct SignalsHeld {
  sigset_t before;
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kStopSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before);
  }
  // A signal that arrived meanwhile is delivered here. The scope in finish_folder ends before the
  // old actions are restored, so it still reaches note_stop instead of ending the program at once.
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

void stop_if_noted() {
  if (noted_signal != 0) throw StopRequest{noted_signal};
}

std::string system_reason(int error) {
  return std::strerror(error);
}

// Makes an empty, uniquely named folder in the target's own parent, which keeps the later renames
// within one directory. For target "out/run" and tag ".old-" the pattern is "out/.run.old-XXXXXX",
// whose X's mkdtemp overwrites in place.
fs::path beside(const fs::path& target, const std::string& tag) {
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string name = ".";  // built by appending: GCC 12 warns falsely on "." + string
  name += target.filename().string();
  name += tag;
  name += "XXXXXX";
  std::string pattern = (parent / name).string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw failure("cannot create a folder beside " + target.string() + ": " + system_reason(errno));
  return pattern;
}

// Removes the entries (children after parents in `entries`) and then `dir` itself, by name.
// Returns false when something was left (an entry not in the list).
bool remove_entries(const fs::path& dir, const std::vector<Entry>& entries) noexcept {
  // Backwards, so that a folder's children are gone before its rmdir. Single failures are ignored:
  // whatever stays behind makes the last rmdir fail, which gives the result.
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    const std::string path = (dir / e->path).string();
    if (e->directory) {
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  return rmdir(dir.c_str()) == 0 || errno == ENOENT;
}

struct Walk {
  const fs::path& root;
  const std::string& label;
  const FolderRules& rules;
  std::vector<Entry>& out;
};

// Lists one folder completely before descending, so its directory handle is closed by then and
// deep trees do not pile up open descriptors. Sorting makes the first foreign entry reported the
// same on each run. symlink_status does not follow links, so a link to a folder is refused rather
// than entered.
void collect(const Walk& walk, const fs::path& dir, const std::string& prefix) {
  std::error_code ec;
  std::vector<fs::directory_entry> children;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) children.push_back(e);
  if (ec) throw failure("cannot read " + dir.string() + ": " + ec.message());
  std::sort(children.begin(), children.end());
  for (const fs::directory_entry& e : children) {
    const fs::file_status status = e.symlink_status(ec);
    const Entry entry{prefix + e.path().filename().string(), fs::is_directory(status)};
    const bool plain = fs::is_directory(status) || fs::is_regular_file(status);
    if (!plain || !walk.rules.own(walk.root, entry))
      throw input_error(walk.label, 0,
                        walk.rules.what + " holds '" + entry.path + "', which " +
                            walk.rules.program + " did not write; give a new or empty folder");
    walk.out.push_back(entry);
    if (entry.directory) collect(walk, e.path(), entry.path + "/");
  }
}

void fail_writing(const FolderWrite& w, const std::string& path, const std::string& reason) {
  throw failure("cannot write " + (w.target / path).string() + ": " + reason);
}

}  // namespace

std::vector<Entry> owned_entries(const fs::path& dir, const std::string& label,
                                 const FolderRules& rules) {
  std::error_code ec;
  // A target that is itself a symbolic link is not followed either, and is refused as not a
  // folder.
  const fs::file_status status = fs::symlink_status(dir, ec);
  if (!fs::exists(status)) return {};
  if (!fs::is_directory(status))
    throw input_error(label, 0, rules.what + " exists and is not a folder");
  std::vector<Entry> entries;
  collect(Walk{dir, label, rules, entries}, dir, "");
  return entries;
}

FolderWrite begin_folder(const fs::path& target, const std::string& tag) {
  FolderWrite w{target, beside(target, tag), {}, true};
  // mkdtemp makes the folder private; the finished folder gets the usual permissions.
  const mode_t mask = umask(0);
  // The mask can be read only by setting one, so it is put back at once. With a mask of 022 the
  // folder gets mode 0755.
  umask(mask);
  chmod(w.temp.c_str(), 0777 & ~mask);
  note_stop_signals();
  return w;
}

void add_file(FolderWrite& w, const std::string& path, const std::string& content) {
  stop_if_noted();
  const fs::path file = w.temp / path;
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) fail_writing(w, path, system_reason(errno));
  // Listed as soon as the file exists, so that a write that fails halfway is still cleaned up.
  w.written.push_back({path, false});
  // Cleared so that a short write that sets no errno is not explained by an older error; the
  // reason then comes from errno after fclose.
  errno = 0;
  const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  const int error = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) fail_writing(w, path, system_reason(!written && error ? error : errno));
}

void add_copy(FolderWrite& w, const std::string& path, const fs::path& from) {
  stop_if_noted();
  std::error_code ec;
  // Listed before the copy, since a failed copy may leave a partial file; unlinking a name that
  // was never made does no harm.
  w.written.push_back({path, false});
  if (!fs::copy_file(from, w.temp / path, fs::copy_options::overwrite_existing, ec))
    throw input_error(from.string(), 0, "cannot copy into the output folder: " + ec.message());
  // The copy keeps the list's own time: the export dates its files by it.
  fs::last_write_time(w.temp / path, fs::last_write_time(from, ec), ec);
}

void add_directory(FolderWrite& w, const std::string& path) {
  stop_if_noted();
  if (mkdir((w.temp / path).c_str(), 0777) != 0) fail_writing(w, path, system_reason(errno));
  w.written.push_back({path, true});
}

std::optional<fs::path> finish_folder(FolderWrite& w, const FolderRules& rules) {
  stop_if_noted();
  std::optional<fs::path> kept;
  {
    const SignalsHeld held;
    // An absent or empty target is replaced in one step.
    if (std::rename(w.temp.c_str(), w.target.c_str()) != 0) {
      // These two errors mean that the target holds entries, which calls for the move aside;
      // others are final.
      if (errno != ENOTEMPTY && errno != EEXIST)
        throw failure("cannot put the new folder in place of " + w.target.string() + ": " +
                      system_reason(errno));
      // The rename below replaces this empty folder, so the old target gets a name that nothing
      // else uses.
      const fs::path old = beside(w.target, ".old-");
      if (std::rename(w.target.c_str(), old.c_str()) != 0) {
        const int error = errno;
        rmdir(old.c_str());
        throw failure("cannot move " + w.target.string() + " aside: " + system_reason(error));
      }
      std::vector<Entry> checked;
      try {
        // Listed after the move, so a file added since write_folder's first check is found too.
        // The label stays the target's path, the name the user knows.
        checked = owned_entries(old, w.target.string(), rules);
      } catch (...) {
        std::rename(old.c_str(), w.target.c_str());
        throw;
      }
      if (std::rename(w.temp.c_str(), w.target.c_str()) != 0) {
        const int error = errno;
        std::rename(old.c_str(), w.target.c_str());
        throw failure("cannot put the new folder in place of " + w.target.string() + ": " +
                      system_reason(error));
      }
      if (!remove_entries(old, checked)) kept = old;
    }
  }
  // The temporary name is gone after the swap; with an empty list abandon_folder has no entries to
  // delete if the stop below throws.
  w.written.clear();
  restore_stop_signals(w);
  stop_if_noted();  // a signal held back during the swap: the folder is whole, the program stops
  return kept;
}

void abandon_folder(FolderWrite& w) noexcept {
  remove_entries(w.temp, w.written);
  w.written.clear();
  restore_stop_signals(w);
}

std::optional<fs::path> write_folder(const fs::path& target, const std::string& tag,
                                     const FolderRules& rules,
                                     const std::function<void(FolderWrite&)>& fill) {
  // Called for its refusal alone, before anything is created or filled; finish_folder makes the
  // list used for deleting.
  owned_entries(target, target.string(), rules);
  FolderWrite w = begin_folder(target, tag);
  try {
    fill(w);
    return finish_folder(w, rules);
  } catch (...) {
    abandon_folder(w);
    throw;
  }
}

}  // namespace xpassign::folders
