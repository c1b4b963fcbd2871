/*
 * Checks how input channels are cut into lines, how free-form words become integers, reals and
 * texts, what failures say, and how files are opened by name. Most tests walk a table: TextChannel
 * puts a case's bytes in a temporary file, Targets builds the item list, free_form_read() fills
 * it, and values() and rest_of() show what was stored and where the next read starts. Failures are
 * compared as text through failure_of(), which relies on a fatal error being thrown as FatalError.
 */
#include "io/free_form_read.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "io/fatal.h"

namespace xpassign {
namespace {

using namespace std::string_literals;

// A channel over the given bytes, named in error lines like an input file.
struct TextChannel {
  InputChannel in;
  // The bytes are written by length, so a NUL among them reaches the file. The rewind is needed
  // because writing leaves the position at the end.
  explicit TextChannel(std::string_view bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    in = InputChannel{f, "file 'peaks1.txt'", true, false};
  }
  ~TextChannel() { close_input(in); }
};

// A missing failure gives a text that equals no expected message, so the comparison in the test
// reports it.
std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& e) {
    return e.what();
  }
  return "no failure";
}

// Takes the line off the channel. The end mark differs from "", which is what an empty line gives.
std::string rest_of(InputChannel& in) {
  std::string line;
  return next_line(in, line) ? line : "<end>";
}

// Targets for an item list written as "i r t4": integer, real, text of width 4. They start with
// marks, so that an item left alone by the read is seen.
struct Targets {
  std::vector<char> kinds;
  std::vector<int> widths;
  std::vector<std::int32_t> integers;
  std::vector<float> reals;
  std::vector<std::string> texts;
  std::vector<ReadItem> items;

  explicit Targets(std::string_view layout) {
    std::size_t i = 0;
    while (i < layout.size()) {
      // One letter, then an optional width: "t20 i" gives kind t of width 20, and kind i of width
      // 0.
      const char kind = layout[i++];
      int width = 0;
      while (i < layout.size() && layout[i] >= '0' && layout[i] <= '9')
        width = width * 10 + layout[i++] - '0';
      while (i < layout.size() && layout[i] == ' ') ++i;
      kinds.push_back(kind);
      widths.push_back(width);
    }
    // Each list gets a slot for every item, of which only the one of the item's kind is used. They
    // reach full size before the items are made, since items point into them and growth would move
    // the slots.
    integers.assign(kinds.size(), 77);
    reals.assign(kinds.size(), 7.5f);
    texts.resize(kinds.size());
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      // A text starts at its full width in marks, so an untouched t2 shows as [##].
      texts[k].assign(widths[k], '#');
      if (kinds[k] == 'i') items.push_back(integer_item(integers[k]));
      if (kinds[k] == 'r') items.push_back(real_item(reals[k]));
      if (kinds[k] == 't') items.push_back(text_item(texts[k], widths[k]));
    }
  }

  std::vector<std::string> values() const {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      char buf[64];
      // Nine significant digits tell any two floats apart, and the sign of -0 is kept.
      std::snprintf(buf, sizeof buf, "%.9g", reals[k]);
      if (kinds[k] == 'i') out.push_back(std::to_string(integers[k]));
      if (kinds[k] == 'r') out.push_back(buf);
      // The brackets make trailing blanks visible in a comparison.
      if (kinds[k] == 't') out.push_back("[" + texts[k] + "]");
    }
    return out;
  }
};

TEST(ReaderTest, CutsChannelIntoLines) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Carriage returns are dropped wherever they stand, so "x\ry\r\r\n" gives "xy". Cases with a NUL
  // need the s suffix, as a plain literal would end at it.
  const std::vector<Case> cases = {
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},  // a last line without its line feed is still a line
      {"a\r\nb\r", {"a", "b"}},
      {"x\ry\r\r\n\r\n", {"xy", ""}},
      {"", {}},
      {"\n\n", {"", ""}},
      {"\r", {}},  // nothing but a dropped character after the last line feed
      {"a\0b\nc\0"s, {"a\0b"s, "c\0"s}},
  };
  for (const Case& c : cases) {
    TextChannel ch(c.bytes);
    std::vector<std::string> got;
    std::string line;
    while (next_line(ch.in, line)) got.push_back(line);
    EXPECT_EQ(got, c.lines) << testing::PrintToString(c.bytes);
    // Asking again after the end must go on giving false.
    EXPECT_FALSE(next_line(ch.in, line));
  }
}

TEST(ReaderTest, ReadsLongLines) {
  std::string big(1'000'000, 'x');
  big[4095] = '\r';  // at the edge of an internal chunk
  // A 1 with a million zeros, scaled down by a million places, is exactly 1, so neither the digits
  // nor the exponent may be cut short.
  TextChannel ch("1" + std::string(1'000'000, '0') + "e-1000000 8\n" + big + "\n5");
  float r = 0;
  free_form_read(ch.in, std::vector{real_item(r)});
  EXPECT_EQ(r, 1.0f);
  std::string line;
  ASSERT_TRUE(next_line(ch.in, line));
  // One less than a million: the carriage return is gone and nothing else is lost at the chunk's
  // edge.
  EXPECT_EQ(line.size(), 999'999u);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(rest_of(ch.in), "5");
}

TEST(ReaderTest, FreeFormRead) {
  struct Case {
    std::string input;
    std::string items;
    std::vector<std::string> values;
    std::string next;  // the line the next read starts on
  };
  // A comma and the line ends or blanks around it make one separator, so "1,\n2" has no empty
  // value, but in "1\n,2" the line end already closes the 1 and the comma then stands for an empty
  // one. A repeated word is converted anew for each item: 2*4 fills a real and then an integer.
  // When the items are filled, leftover repeats and the rest of the line are dropped, so after
  // "5*4 9" the next read starts on the line below. A slash ends the read at once.
  const std::vector<Case> cases = {
      {"3 7\n8\n", "i", {"3"}, "8"},
      {"3\n7\n9\n", "i i", {"3", "7"}, "9"},
      {"\n \t\n  5\n", "i", {"5"}, "<end>"},
      {"1\t-2, +3 ,4\r\n", "i i i i", {"1", "-2", "3", "4"}, "<end>"},
      {"2\n", "r", {"2"}, "<end>"},
      {"1.5E2 1.5d2 150 15e+1 .5 5. -0\n",
       "r r r r r r r",
       {"150", "150", "150", "150", "0.5", "5", "-0"},
       "<end>"},
      {"7", "i", {"7"}, "<end>"},
      {"abcdefghijklmnopqrstuvwxy more\n", "t20", {"[abcdefghijklmnopqrst]"}, "<end>"},
      {"ab cd\n", "t4", {"[ab  ]"}, "<end>"},
      {"x*3 1'a' 0*5\n", "t4 t4 t4", {"[x*3 ]", "[1'a']", "[0*5 ]"}, "<end>"},
      // Quoted texts: blanks, commas and slashes inside, doubled quotes, over lines.
      {"'a b, c/d' x\n", "t10", {"[a b, c/d  ]"}, "<end>"},
      {"'it''s' \"say \"\"hi\"\"\"\n", "t4 t9", {"[it's]", "[say \"hi\" ]"}, "<end>"},
      {"\"it's\" ''\n", "t4 t2", {"[it's]", "[  ]"}, "<end>"},
      {"'ab\n\ncd' 5\n6\n", "t6 i", {"[abcd  ]", "5"}, "6"},
      {"'abc'\n'def'\n", "t4 t4", {"[abc ]", "[def ]"}, "<end>"},
      // Repeat counts.
      {"3*5\n", "i i i", {"5", "5", "5"}, "<end>"},
      {"2*1.5 7\n", "r r i", {"1.5", "1.5", "7"}, "<end>"},
      {"2*4 9\n", "r i t2", {"4", "4", "[9 ]"}, "<end>"},
      {"2*'a b' c\n", "t4 t4 t4", {"[a b ]", "[a b ]", "[c   ]"}, "<end>"},
      {"2* 9\n", "i i i", {"77", "77", "9"}, "<end>"},
      {"3*,5\n", "i i i i", {"77", "77", "77", "5"}, "<end>"},
      {"5*4 9\n8\n", "i i i", {"4", "4", "4"}, "8"},
      {"99999999999*1 2\n3\n", "i i", {"1", "1"}, "3"},
      {"007*2\n", "i", {"2"}, "<end>"},
      // Empty values and slash: the item keeps what it held.
      {"1,,3\n", "i i i", {"1", "77", "3"}, "<end>"},
      {",2\n", "r i", {"7.5", "2"}, "<end>"},
      {"1 , , 3\n", "i i i", {"1", "77", "3"}, "<end>"},
      {"1\n,2\n", "i i i", {"1", "77", "2"}, "<end>"},
      {"1,\n2\n", "i i", {"1", "2"}, "<end>"},
      {"a,\n,b\n", "t1 t1 t1", {"[a]", "[#]", "[b]"}, "<end>"},
      {"1/ 5\n6\n", "i i", {"1", "77"}, "6"},
      {"1,/\n", "i t2", {"1", "[##]"}, "<end>"},
      {"/\n6\n", "i", {"77"}, "6"},
  };
  for (const Case& c : cases) {
    TextChannel ch(c.input);
    Targets t(c.items);
    free_form_read(ch.in, t.items);
    EXPECT_EQ(t.values(), c.values) << testing::PrintToString(c.input);
    EXPECT_EQ(rest_of(ch.in), c.next) << testing::PrintToString(c.input);
  }
}

TEST(ReaderTest, ItemByItemReadTakesOnlyWhatItNeeds) {
  TextChannel ch("4 5\n6\n");
  std::int32_t a = 0, b = 0;
  // The calls go in this order: begin, one read_item() per item, end. The end drops what is left
  // of the current line.
  FreeFormRead read = begin_free_form_read(ch.in);
  end_free_form_read(read);  // a read without items touches no line
  read = begin_free_form_read(ch.in);
  read_item(read, integer_item(a));
  read_item(read, integer_item(b));
  end_free_form_read(read);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(rest_of(ch.in), "6");
}

TEST(ReaderTest, FreeFormFailuresSayWhere) {
  const std::string past_end = "Attempt to read past end of file";
  const std::string illegal = "Illegal character in numeric input";
  const std::string range = "Integer out of range in numeric input";
  struct Case {
    std::string input;
    std::string items;
    std::string where;  // after the channel's label
    std::string text;
  };
  const std::vector<Case> cases = {
      {"", "i", " (empty)", past_end},
      {"\n \n", "t3", " after line 2", past_end},
      {"1\n", "i i", " after line 1", past_end},
      {"'abc\nd", "t3", " after line 2", past_end},
      {"2*'abc\n", "t3", " after line 1", past_end},
      {"2.0\n", "i", " line 1 ('2.0')", illegal},
      {"0*5\n", "i", " line 1 ('0*5')", illegal},
      {"1\n\n 12a +\n", "i i", " line 3 ('12a')", illegal},
      {"--1\n", "i", " line 1 ('--1')", illegal},
      {"+\n", "i", " line 1 ('+')", illegal},
      {"'5'\n", "i", " line 1 (''5'')", illegal},
      {"'5'\n", "r", " line 1 (''5'')", illegal},
      {"2*'a' 1\n", "t1 i", " line 1 ('a')", illegal},
      {"1\0x\n"s, "i", " line 1 ('1\\x00x')", illegal},
      {std::string(70, '7') + "x\n", "i", " line 1 ('" + std::string(60, '7') + "...')", illegal},
      {"2147483648\n", "i", " line 1 ('2147483648')", range},
      {"-2147483649\n", "i", " line 1 ('-2147483649')", range},
  };
  for (const Case& c : cases) {
    TextChannel ch(c.input);
    Targets t(c.items);
    EXPECT_EQ(failure_of([&] { free_form_read(ch.in, t.items); }),
              "xpassign: error reading file 'peaks1.txt'" + c.where + ": " + c.text)
        << testing::PrintToString(c.input);
  }
  // The whole word must be a number in the accepted form. The C library's strtof would take 0x10
  // as 16, and 1.5 out of "1.5f", without complaint.
  for (const char* word : {"1.5+3", "1.5E", "1e+", "+", ".", "-.", "e5", "1..2", "1.5e2.0", "0x10",
                           "infin", "Inquiry", "nanx", "nan(1", "nan(a-b)", "N", "1.5f"}) {
    TextChannel ch(std::string(word) + "\n");
    float r = 0;
    EXPECT_EQ(failure_of([&] { free_form_read(ch.in, std::vector{real_item(r)}); }),
              "xpassign: error reading file 'peaks1.txt' line 1 ('" + std::string(word) +
                  "'): " + illegal)
        << word;
  }
  // Integers at both ends of the range are taken.
  TextChannel ch("-2147483648 +2147483647 -000000000000000000000012\n");
  Targets t("i i i");
  free_form_read(ch.in, t.items);
  // The last word has more digits than the range allows, but leading zeros do not count towards
  // it.
  EXPECT_EQ(t.values(), (std::vector<std::string>{"-2147483648", "2147483647", "-12"}));
}

float read_real(const std::string& text) {
  TextChannel ch(text + "\n");
  // A start value that no caller expects, so an item left unread does not pass for a result.
  float r = 12345.0f;
  free_form_read(ch.in, std::vector{real_item(r)});
  return r;
}

TEST(ReaderTest, RealWordsAndExtremes) {
  struct Case {
    std::string text;
    std::uint32_t bits;
  };
  // Bit patterns are compared because 0 == -0 would hide a lost sign. Some exponents have more
  // digits than a 64-bit integer can hold, and they must still end in infinity or zero. The cases
  // with 10000 zeros have huge exponents but ordinary values, 1 and 2.5, so the exponent alone
  // must not decide.
  const std::vector<Case> cases = {
      {"inf", 0x7f800000},
      {"+INF", 0x7f800000},
      {"-Infinity", 0xff800000},
      {"1e999999999999", 0x7f800000},
      {"-1D99999999999999999999999", 0xff800000},
      {"1e39", 0x7f800000},
      {"3.4028235e38", 0x7f7fffff},
      {"1e-999999999999", 0x00000000},
      {"-1e-99999999999999999999999", 0x80000000},
      {"-0.0e5", 0x80000000},
      {"0e999999999999", 0x00000000},
      {"1" + std::string(10000, '0') + "e-10000", 0x3f800000},
      {"0." + std::string(10000, '0') + "1e10001", 0x3f800000},
      {std::string(10000, '0') + "2.5", 0x40200000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read_real(c.text)), c.bits) << c.text.substr(0, 40);
  }
  // Kept apart from the table, as many bit patterns are NaN.
  for (const char* word : {"nan", "-NaN", "nan()", "NAN(chars_09)"}) {
    EXPECT_TRUE(std::isnan(read_real(word))) << word;
  }
}

// The exact decimal expansion of a positive double, without trailing zeros.
std::string exact_decimal(double v) {
  char buf[512];
  // 400 decimals are enough for the smallest midpoint used, 2^-150, which has 150. The largest has
  // 39 digits before the point, so the text fits the buffer.
  std::snprintf(buf, sizeof buf, "%.400f", v);
  std::string s = buf;
  // The text has a point at this stage, so zeros of the whole part are not touched: "100.000"
  // becomes "100." and then "100".
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

// Digits added behind must be decimals; without the point they would make an integer longer.
std::string with_point(std::string s) {
  return s.find('.') == std::string::npos ? s + "." : s;
}

// The decimal just below s (s > 0): its last digit lowered by one, then many nines.
std::string just_below(std::string s, std::size_t nines) {
  // Borrows from the right as in subtraction by hand: "20" becomes "19." and then nines, "1.5"
  // becomes "1.4" and nines. With s = 0 no digit would stop the loop.
  std::size_t i = s.size();
  while (s[--i] == '0' || s[i] == '.') {
    if (s[i] == '0') s[i] = '9';
  }
  --s[i];
  return with_point(s) + std::string(nines, '9');
}

// 16777217 with 20 zeros becomes 16777217, a point, the zeros and a 1.
std::string just_above(const std::string& s, std::size_t zeros) {
  return with_point(s) + std::string(zeros, '0') + "1";
}

// Decimal midpoints between two adjacent floats go to the one with the even significand; the
// least amount above or below decides, however far down the digits it stands. A conversion
// through double would round the near misses onto the midpoint itself.
TEST(ReaderTest, RealsRoundCorrectlyAtMidpoints) {
  // Zero, subnormals, both sides of the smallest normal, powers of two, where the spacing changes,
  // and the largest float. Above 16777216 floats are 2 apart, so the midpoint there is 16777217.
  const float lows[] = {0.0f,        std::numeric_limits<float>::denorm_min(),
                        1e-40f,      std::nextafter(FLT_MIN, 0.0f),
                        FLT_MIN,     0.1f,
                        1.0f,        std::nextafter(1.0f, 2.0f),
                        16777216.0f, 33554432.0f,
                        3.0e38f,     FLT_MAX};
  for (const float low : lows) {
    const float high = std::nextafter(low, INFINITY);  // the float above; infinity above FLT_MAX
    // The gap above FLT_MAX is that below it; a midpoint needs 25 bits: exact in a double.
    const double gap = low == FLT_MAX ? std::ldexp(1.0, 104) : double(high) - double(low);
    const std::string mid = exact_decimal(double(low) + gap / 2);
    const std::uint32_t lo = std::bit_cast<std::uint32_t>(low);
    const std::uint32_t hi = std::bit_cast<std::uint32_t>(high);
    // Neighbouring positive floats have bit patterns one apart, so exactly one of them is even.
    // FLT_MAX is odd, so its midpoint goes to infinity.
    const std::uint32_t even = (lo & 1) == 0 ? lo : hi;
    struct Case {
      std::string text;
      std::uint32_t bits;
    };
    std::string scaled = mid;  // the same midpoint as an integer with a negative D exponent
    std::size_t point = scaled.find('.');
    std::size_t decimals = point == std::string::npos ? 0 : scaled.size() - point - 1;
    // For low = 1 the midpoint 1.000000059604644775390625 has 24 decimals, so it becomes the
    // digits without the point and "d-24".
    if (point != std::string::npos) scaled.erase(point, 1);
    scaled += "d-" + std::to_string(decimals);
    const std::vector<Case> cases = {
        {mid, even},
        {"000" + scaled, even},
        {just_above(mid, 20), hi},
        {just_above(mid, 300), hi},
        {just_below(mid, 20), lo},
        {just_below(mid, 300), lo},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(read_real(c.text)), c.bits) << c.text;
      // Rounding to nearest even is symmetric, so a negated text gives the same bits with the sign
      // bit set.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(read_real("-" + c.text)), c.bits | 0x80000000u)
          << c.text;
    }
  }
}

TEST(ReaderTest, FixedTextRead) {
  TextChannel ch("\n" + std::string("abcdefghijklmnopqrstuvwxyz0123") + "\n  a b\t\nlast");
  // Each read takes one whole line, cut or filled with blanks to the width; an empty line gives
  // blanks only.
  EXPECT_EQ(fixed_text_read(ch.in, 20), std::string(20, ' '));
  EXPECT_EQ(fixed_text_read(ch.in, 20), "abcdefghijklmnopqrst");
  EXPECT_EQ(fixed_text_read(ch.in, 8), "  a b\t  ");
  EXPECT_EQ(fixed_text_read(ch.in, 0), "");
  EXPECT_EQ(failure_of([&] { fixed_text_read(ch.in, 5); }),
            "xpassign: error reading file 'peaks1.txt' after line 4: Attempt to read past end of "
            "file");
}

TEST(ReaderTest, TrimmedName) {
  EXPECT_EQ(trimmed_name("  a b  "), "a b");
  // Only blanks are trimmed; a tab at either end stays and shields the blank inside it.
  EXPECT_EQ(trimmed_name("\ta \t"), "\ta \t");
  EXPECT_EQ(trimmed_name("   "), "");
  EXPECT_EQ(trimmed_name(""), "");
  EXPECT_EQ(stdin_channel().label, "standard input");
}

class OpenInputTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the final name into this array, so it cannot be a string constant.
    char pattern[] = "/tmp/xpassign_reader_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::FILE* f = std::fopen((dir + "/peaks1.txt").c_str(), "wb");
    std::fputs("5 6\n", f);
    std::fclose(f);
    std::filesystem::create_directory(dir + "/sub");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // SetUp() leaves two entries, the file and the sub directory; a higher count means a failed open
  // created something.
  std::size_t entries() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.exists() ? 1 : 0;
    return n;
  }
  std::string dir;
};

TEST_F(OpenInputTest, OpensTrimmedName) {
  InputChannel in = open_input("  " + dir + "/peaks1.txt   ");
  EXPECT_EQ(in.label, "file '" + dir + "/peaks1.txt'");
  std::int32_t v = 0;
  free_form_read(in, std::vector{integer_item(v)});
  EXPECT_EQ(v, 5);
  // The first read dropped the unused 6 with its line, so nothing is left for this one.
  EXPECT_EQ(failure_of([&] { free_form_read(in, std::vector{integer_item(v)}); }),
            "xpassign: error reading file '" + dir +
                "/peaks1.txt' after line 1: Attempt to read past end of file");
  close_input(in);
}

TEST_F(OpenInputTest, FailuresCreateNothing) {
  const std::string file = dir + "/peaks1.txt";
  struct Case {
    std::string name;
    std::string message;
  };
  // A tab belongs to the name, so that file is not found. The NUL case matters because a C file
  // name ends there: handed on unchecked, it would open peaks1.txt itself. A name of blanks is
  // empty after trimming and gets its own message.
  const std::vector<Case> cases = {
      {" " + dir + "/missing.txt",
       "error opening file '" + dir + "/missing.txt': No such file or directory"},
      {file + "\t", "error opening file '" + file + "\\x09': No such file or directory"},
      {file + "\0.x"s, "error opening file '" + file + "\\x00.x': No such file or directory"},
      {dir + "/sub ", "error opening file '" + dir + "/sub': Is a directory"},
      {"   ", "error opening file '': Bad file specification"},
      {"", "error opening file '': Bad file specification"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of([&] { open_input(c.name); }), "xpassign: " + c.message);
    EXPECT_EQ(entries(), 2u) << c.name;
  }
}

}  // namespace
}  // namespace xpassign
