// The shared text rules: escaping for error lines, two-decimal fractions.
#include "io/text.h"

#include <gtest/gtest.h>

namespace xpassign {
namespace {

using namespace std::string_literals;

TEST(Escaped, UnprintableAndInvalidBytesBecomeHex) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"p1.txt", "p1.txt"},
      {"a\0b"s, "a\\x00b"},
      {"\t\r\x01\x1f\x7f", "\\x09\\x0d\\x01\\x1f\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc3", "\\xc3"},                             // cut short at the end
      {"\xc3(", "\\xc3("},                           // a lead byte without its continuation
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"\x80", "\\x80"},                             // a lone continuation byte
      {"back\\slash 'q'", "back\\slash 'q'"},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.text), c.shown) << c.shown;
}

TEST(TwoDecimalText, Hundredths) {
  for (const auto& [value, text] : {std::pair{0LL, "0.00"},
                                    {5LL, "0.05"},
                                    {80LL, "0.80"},
                                    {100LL, "1.00"},
                                    {1234LL, "12.34"}}) {
    EXPECT_EQ(two_decimal_text(value), text);
  }
}

}  // namespace
}  // namespace xpassign
