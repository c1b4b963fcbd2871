// A reading stage that a failure stops, with failures thrown instead of ending the process (as in
// the fuzz targets and in-process runs), must not leave its input file open: every stopped run
// would keep a descriptor, until opening fails for want of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "control/fatal.h"
#include "input/connection_reader.h"
#include "input/crosspeak_reader.h"
#include "input/memory_screen.h"
#include "input/sequence_reader.h"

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
  std::function<void(InputChannel&, OutputChannel&)> stage;
};

TEST(StoppedStage, ClosesItsInputFile) {
  const auto folder = std::filesystem::temp_directory_path() / "xpassign_stopped_stage";
  std::filesystem::create_directories(folder);
  const auto home = std::filesystem::current_path();
  std::filesystem::current_path(folder);  // names of at most 20 characters
  const std::string in_txt = "in.txt";
  const std::vector<StoppedStage> stages = {
      {"sequence", std::string(501, 'A') + "\n", in_txt + "\n",
       [](InputChannel& answers, OutputChannel& screen) {
         RunParameters params;
         Model model;
         read_sequence(answers, screen, params, model);
       }},
      {"crosspeak", "2 1\n8.0 0.1 1 G\n", "1\n" + in_txt + "\n",
       [](InputChannel& answers, OutputChannel& screen) {
         Model model;
         read_crosspeak_files(answers, screen, model);
       }},
      {"connection", "2\n1 1 1 1 0\n", in_txt + "\n",
       [](InputChannel& answers, OutputChannel& screen) {
         RunParameters params;
         Model model;
         model.nspec = 1;
         model.spectrum.resize(1);
         model.spectrum[0].nshift = 1;
         read_connection_table(answers, screen, params, model);
       }},
  };
  set_fatal_throws(true);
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
      s.stage(answers, screen.channel);
      ADD_FAILURE() << "the stage did not stop";
    } catch (const FatalError& e) {
      EXPECT_NE(std::string(e.what()).find("'in.txt'"), std::string::npos) << e.what();
    }
    EXPECT_EQ(open_descriptors(), before);
    std::fclose(keys);
  }
  set_fatal_throws(false);
  std::filesystem::current_path(home);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace xpassign
