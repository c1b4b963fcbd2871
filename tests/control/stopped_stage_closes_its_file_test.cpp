// A question whose file a failure stops reading must not leave the file open: in-process runs
// (the fuzz targets, these tests) would keep a descriptor per stopped run, until opening fails for
// want of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "control/dialogue.h"
#include "io/fatal.h"
#include "io/memory_screen.h"

namespace xpassign {
namespace {

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

struct StoppedStage {
  const char* name;
  std::string file;     // content of the file the stage opens, named in.txt
  std::string answers;  // what the stage reads from the keyboard
  std::function<void(Dialogue&)> stage;
};

TEST(StoppedStage, ClosesItsInputFile) {
  const auto folder = std::filesystem::temp_directory_path() / "xpassign_stopped_stage";
  std::filesystem::create_directories(folder);
  const auto home = std::filesystem::current_path();
  std::filesystem::current_path(folder);  // names of at most 20 characters
  const std::string in_txt = "in.txt";
  const std::vector<StoppedStage> stages = {
      {"sequence", std::string(501, 'A') + "\n", in_txt + "\n",
       [](Dialogue& d) { ask_sequence(d); }},
      {"crosspeak", "2 1\n8.0 0.1 1 G\n", "1\n" + in_txt + "\n",
       [](Dialogue& d) { ask_crosspeak_files(d); }},
      {"connection", "2\n1 1 1 1 0\n", in_txt + "\n",
       [](Dialogue& d) {
         d.model.nspec = 1;
         d.model.spectrum.resize(1);
         d.model.spectrum[0].nshift = 1;
         ask_connection_table(d);
       }},
  };
  for (const StoppedStage& s : stages) {
    SCOPED_TRACE(s.name);
    std::ofstream(folder / "in.txt", std::ios::binary) << s.file;
    std::FILE* keys = std::tmpfile();
    std::fputs(s.answers.c_str(), keys);
    std::rewind(keys);
    InputChannel answers{keys, "standard input", false, false};
    testing::MemoryScreen screen;
    const std::size_t before = open_descriptors();
    try {
      Dialogue d{answers, screen.channel, {}, {}, {}};
      s.stage(d);
      ADD_FAILURE() << "the stage did not stop";
    } catch (const FatalError& e) {
      EXPECT_NE(std::string(e.what()).find("'in.txt'"), std::string::npos) << e.what();
    }
    EXPECT_EQ(open_descriptors(), before);
    std::fclose(keys);
  }
  std::filesystem::current_path(home);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace xpassign
