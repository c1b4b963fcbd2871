// The output folder swap: nothing foreign deleted, nothing temporary left, stop signals honoured
// at safe points and never between moving the old folder aside and putting the new one in place.
#include "folders/folder_swap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "io/fatal.h"
#include "io/stop_signal.h"

namespace xpassign::folders {
namespace {

namespace fs = std::filesystem;

// The test's own rules: what its program writes is "a.txt" and "sub/" with files in it.
bool own(const fs::path&, const Entry& e) {
  return e.path == "a.txt" || (e.path == "sub" && e.directory) ||
         (e.path.rfind("sub/", 0) == 0 && !e.directory);
}
const FolderRules kRules{own, "the folder", "the test"};

fs::path scratch(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("xpassign-folders-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The entries of `dir`, one per line, sorted: what is left beside the target.
std::string listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& n : names) text += n + "\n";
  return text;
}

void fill_new(FolderWrite& w) {
  add_file(w, "a.txt", "new\n");
  add_directory(w, "sub");
  add_file(w, "sub/b.txt", "new b\n");
}

struct TreeCase {
  const char* name;
  std::vector<std::string> files;  // in the existing target; "dir/" for a folder
  const char* foreign;             // the entry named in the refusal, "" when replaced
};

TEST(FolderSwap, ReplacesOnlyATreeOfItsOwnFiles) {
  const TreeCase cases[] = {
      {"missing", {}, ""},
      {"empty", {"/"}, ""},
      {"own", {"a.txt", "sub/b.txt", "sub/c.txt"}, ""},
      {"foreign_top", {"a.txt", "notes.txt"}, "notes.txt"},
      {"foreign_deep", {"a.txt", "sub/deeper/x"}, "sub/deeper"},
      {"foreign_folder", {"a.txt", "spectra/"}, "spectra"},
  };
  for (const TreeCase& c : cases) {
    const fs::path dir = scratch(c.name);
    const fs::path target = dir / "out";
    for (const std::string& f : c.files) {
      if (f.back() == '/') {
        fs::create_directories(target / f);
      } else {
        put(target / f, "old\n");
      }
    }
    const std::string before = fs::exists(target) ? listing(target) : "";
    if (*c.foreign == '\0') {
      EXPECT_FALSE(write_folder(target, ".t-", kRules, fill_new)) << c.name;
      EXPECT_EQ(listing(dir), "out\nout/a.txt\nout/sub\nout/sub/b.txt\n") << c.name;
      continue;
    }
    try {
      write_folder(target, ".t-", kRules, fill_new);
      ADD_FAILURE() << c.name << " replaced";
    } catch (const FatalError& e) {
      EXPECT_NE(e.line.find(std::string("holds '") + c.foreign + "'"), std::string::npos)
          << c.name << ": " << e.line;
    }
    EXPECT_EQ(listing(target), before) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1) << c.name;
  }
}

// A file that appears in the old folder while the new one is written (a run started there) is
// found when the old folder is checked again at the swap: nothing of it is deleted.
TEST(FolderSwap, FileThatAppearedMeanwhileIsKept) {
  const fs::path dir = scratch("appeared");
  const fs::path target = dir / "out";
  put(target / "a.txt", "old\n");
  EXPECT_THROW(write_folder(target, ".t-", kRules,
                            [&](FolderWrite& w) {
                              fill_new(w);
                              put(target / "rslt_001.txt", "a result\n");
                            }),
               FatalError);
  EXPECT_EQ(listing(dir), "out\nout/a.txt\nout/rslt_001.txt\n");
  EXPECT_EQ(read(target / "a.txt"), "old\n");
}

// After the swap only the checked entries of the old folder are removed; what a process that
// still works in it (its current folder moved along) adds later is kept, and said.
TEST(FolderSwap, OldFolderIsRemovedByItsCheckedEntriesOnly) {
  const fs::path dir = scratch("late");
  const fs::path target = dir / "out";
  put(target / "a.txt", "old\n");
  put(target / "sub/b.txt", "old b\n");
  FolderWrite w = begin_folder(target, ".t-");
  fill_new(w);
  bool added = false;
  const FolderRules late{[&](const fs::path& root, const Entry& e) {
                           // The re-check of the moved folder is the last look at it: this
                           // entry is its last.
                           if (root != target && e.path == "sub/b.txt" && !added) {
                             added = true;
                             put(root / "sub/late.txt", "late\n");
                           }
                           return own(root, e);
                         },
                         "the folder", "the test"};
  const auto kept = finish_folder(w, late);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(read(*kept / "sub/late.txt"), "late\n");
  EXPECT_FALSE(fs::exists(*kept / "a.txt"));
  EXPECT_EQ(read(target / "a.txt"), "new\n");
}

// A stop signal while the folder is written: the temporary folder goes, the target stays, the
// program stops (StopRequest). One during the swap waits until the new folder is in place.
TEST(FolderSwap, StopSignalsAreHonouredAtSafePoints) {
  const fs::path dir = scratch("signal");
  const fs::path target = dir / "out";
  put(target / "a.txt", "old\n");
  try {
    write_folder(target, ".t-", kRules, [](FolderWrite& w) {
      add_file(w, "a.txt", "new\n");
      std::raise(SIGTERM);
      add_directory(w, "sub");
    });
    ADD_FAILURE() << "not stopped";
  } catch (const StopRequest& stop) {
    EXPECT_EQ(stop.signal, SIGTERM);
  }
  EXPECT_EQ(listing(dir), "out\nout/a.txt\n");
  EXPECT_EQ(read(target / "a.txt"), "old\n");

  const FolderRules signalling{[](const fs::path& root, const Entry& e) {
                                 std::raise(SIGINT);  // in the re-check, between the renames
                                 return own(root, e);
                               },
                               "the folder", "the test"};
  FolderWrite w = begin_folder(target, ".t-");
  fill_new(w);
  try {
    finish_folder(w, signalling);
    ADD_FAILURE() << "not stopped";
  } catch (const StopRequest& stop) {
    EXPECT_EQ(stop.signal, SIGINT);
  }
  EXPECT_EQ(listing(dir), "out\nout/a.txt\nout/sub\nout/sub/b.txt\n");
  EXPECT_EQ(read(target / "a.txt"), "new\n");
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "the handler is left installed";
}

}  // namespace
}  // namespace xpassign::folders
