// The companions' shared command-line walk and the one rule for error lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/program_main.h"
#include "io/fatal.h"

namespace xpassign {
namespace {

TEST(ArgumentCursor, OptionsValuesOperandsAndTheEndOfOptions) {
  const std::vector<std::string> args = {"--min=0.9", "--svg", "a.svg", "r1.txt",
                                         "-",         "--",    "--csv", "--min"};
  ArgumentCursor cursor{args};
  Argument arg;
  ASSERT_TRUE(cursor.next(arg));
  EXPECT_TRUE(arg.option);
  EXPECT_EQ(arg.name, "--min");
  std::string value;
  ASSERT_TRUE(cursor.value(arg, value));
  EXPECT_EQ(value, "0.9");
  ASSERT_TRUE(cursor.next(arg));
  EXPECT_EQ(arg.name, "--svg");
  ASSERT_TRUE(cursor.value(arg, value));
  EXPECT_EQ(value, "a.svg");
  // Operands: a plain word, "-" (standard input), and after "--" words that look like options.
  for (const char* operand : {"r1.txt", "-", "--csv", "--min"}) {
    ASSERT_TRUE(cursor.next(arg)) << operand;
    EXPECT_FALSE(arg.option) << operand;
    EXPECT_EQ(arg.word, operand);
  }
  EXPECT_FALSE(cursor.next(arg));
  const std::vector<std::string> last = {"--out"};
  ArgumentCursor end{last};
  ASSERT_TRUE(end.next(arg));
  EXPECT_FALSE(end.value(arg, value));  // the command line ends before the value
}

TEST(ErrorLine, OneRuleForEveryProgram) {
  const Program prepare{"xpassign-prepare", 2, "usage: ..."};
  struct Case {
    FatalError error;
    const char* line;
  };
  const Case cases[] = {
      {input_error("hnca.list", 3, "w1 must be a number (ppm), not '120.5\xc3\xa9'"),
       "xpassign-prepare: hnca.list line 3: w1 must be a number (ppm), not '120.5\xc3\xa9'"},
      {input_error("p\xe9.nef", 0, "cannot open the file"),
       "xpassign-prepare: p\\xe9.nef: cannot open the file"},
      {usage_error("unknown argument '\x01'"), "xpassign-prepare: unknown argument '\\x01'"},
      {failure("cannot write standard output: No space left on device"),
       "xpassign-prepare: cannot write standard output: No space left on device"},
      // The core's lines carry their name and are escaped already.
      {FatalError("xpassign: error opening file 'x.txt': No such file or directory"),
       "xpassign: error opening file 'x.txt': No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_line(prepare, c.error), c.line);
  EXPECT_TRUE(usage_error("x").usage);
  EXPECT_FALSE(failure("x").usage);
}

}  // namespace
}  // namespace xpassign
