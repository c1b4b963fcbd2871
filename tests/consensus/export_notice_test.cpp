// What the export tells the user: how many residues were strong, and what to try when few were
// or when its shift lists are empty.
#include <gtest/gtest.h>

#include <string>

#include "consensus/export.h"

namespace xpassign {
namespace {

struct NoticeCase {
  const char* name;
  ExportSummary summary;
  bool points_onwards;  // --all, longer runs, the report
  bool says_empty;      // the shift lists have no rows
};

TEST(ExportNotice, SaysHowFarTheExportGotAndWhatToTry) {
  const NoticeCase cases[] = {
      {"most strong", {false, 76, 72, 72, 75, 288, 710, 665}, false, false},
      {"few strong", {false, 76, 60, 20, 22, 80, 710, 200}, true, false},
      {"none strong", {false, 76, 40, 0, 0, 0, 710, 0}, true, true},
      {"all, nothing placed", {true, 76, 0, 0, 0, 0, 710, 0}, false, true},
  };
  for (const NoticeCase& c : cases) {
    const std::string text = export_notice(c.summary, "out");
    EXPECT_NE(text.find("export: " + std::to_string(c.summary.strong) + " of 76 residues strong"),
              std::string::npos)
        << c.name << "\n"
        << text;
    EXPECT_EQ(text.find("--all exports every") != std::string::npos, c.points_onwards)
        << c.name << "\n"
        << text;
    EXPECT_EQ(text.find("have no rows") != std::string::npos, c.says_empty) << c.name << "\n"
                                                                            << text;
  }
}

}  // namespace
}  // namespace xpassign
