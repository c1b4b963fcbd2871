// The STAR syntax: values in every form, nulls, comments, frames and loops; malformed files; and
// the writer, whose output reads back value for value.
#include "peaklists/star.h"

#include <gtest/gtest.h>

#include "expect_input_error.h"
#include "peaklists/star_writer.h"

namespace xpassign::peaks {
namespace {

// Checks the parser against hand-counted line numbers and the writer by round trips. Texts go
// through parse_star, and the lookup functions then pick out what is compared; malformed ones go
// through expect_input_error with the file name, line and message part to expect. The writer tests
// start from a StarFile built by hand, write it and, where values matter, parse the result and
// compare with same_content. Fixture lines count from the comment at its top, so a line added
// there shifts every later expected number.
const char* const kFixture = R"(# a comment before everything
global_
   _ignored.tag  1
data_first
_top.item  value#with_hash
save_frame_b   # comments end at the line end
   _b.sf_category  kind_b
   _b.quoted  'it''s "here"'
   _b.double  "a 'b' c"
   _b.null  .
   _b.unknown ?
   _b.dot_text  '.'
   _b.empty  ''
   _b.text
;
first line
  second; line
;
   _b.inline
;starts on the opening line
;
   loop_
      _row.id _row.name
      1 'x y'
      2
;multi
line
;
      3 ?
save_
save_frame_a
   _a.sf_category kind_a
   LOOP_
      _pt.v
   STOP_
save_
data_second
save_frame_c
   _b.sf_category kind_b
save_
)";

TEST(StarParser, ValuesFramesAndLoops) {
  StarFile star = parse_star(kFixture, "f.str");
  ASSERT_EQ(star.blocks.size(), 2u);
  const StarBlock& first = star.blocks[0];
  EXPECT_EQ(first.name, "first");
  ASSERT_EQ(first.top.items.size(), 1u);
  EXPECT_EQ(first.top.items[0].value.text, "value#with_hash");
  ASSERT_EQ(first.frames.size(), 2u);
  const StarFrame& b = first.frames[0];
  EXPECT_EQ(b.name, "frame_b");
  EXPECT_EQ(b.line, 6);
  // The text alone cannot tell a null from a quoted dot: _b.null and _b.dot_text both read as ".",
  // and just the flag separates them.
  struct Expected {
    const char* tag;
    const char* text;
    bool null;
    int line;
  };
  const Expected items[] = {
      {"_b.quoted", "it''s \"here\"", false, 8},
      {"_b.double", "a 'b' c", false, 9},
      {"_b.null", ".", true, 10},
      {"_b.unknown", "?", true, 11},
      {"_b.dot_text", ".", false, 12},
      {"_b.empty", "", false, 13},
      {"_b.text", "first line\n  second; line", false, 15},
      {"_b.inline", "starts on the opening line", false, 20},
  };
  for (const Expected& e : items) {
    const StarItem* item = find_item(b, e.tag);
    ASSERT_NE(item, nullptr) << e.tag;
    EXPECT_EQ(item->value.text, e.text) << e.tag;
    EXPECT_EQ(item->value.null, e.null) << e.tag;
    EXPECT_EQ(item->value.line, e.line) << e.tag;
  }
  EXPECT_NE(find_item(b, "_B.QUOTED"), nullptr);
  const StarLoop* rows = find_loop(b, "_row");
  ASSERT_NE(rows, nullptr);
  // This loop has no stop_; the frame's save_ ends it. Its six values over two tags make three
  // rows, although the second row spreads over several lines.
  ASSERT_EQ(rows->rows(), 3u);
  EXPECT_EQ(find_column(*rows, "_row.name"), 1);
  EXPECT_EQ(rows->at(0, 1).text, "x y");
  EXPECT_EQ(rows->at(1, 1).text, "multi\nline");
  EXPECT_EQ(rows->at(1, 1).line, 26);
  EXPECT_TRUE(rows->at(2, 1).null);
  // The category must match whole: a prefix of "_row" finds nothing.
  EXPECT_EQ(find_loop(b, "_ro"), nullptr);
  const StarLoop* empty = find_loop(first.frames[1], "_pt");
  ASSERT_NE(empty, nullptr);
  // A loop with tags and no values is accepted and stays in the frame, so a lookup returns it
  // rather than null.
  EXPECT_EQ(empty->rows(), 0u);
  std::vector<const StarFrame*> kind_b = frames_of_category(star, "kind_b");
  ASSERT_EQ(kind_b.size(), 2u);
  // The search runs across blocks in file order: frame_b comes from the first block, frame_c from
  // the second.
  EXPECT_EQ(kind_b[1]->name, "frame_c");
}

TEST(StarParser, LineEndsOfEverySystemAndAByteOrderMark) {
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    // The byte order mark is a literal of its own because a hex escape takes every hex digit after
    // it: joined to "data_x", the last escape would swallow the "d" and "a".
    std::string text = std::string(
                           "\xef\xbb\xbf"
                           "data_x") +
                       eol + "save_f" + eol + "_t.a 'q'" + eol + "_t.b" + eol + ";" + eol + "one" +
                       eol + "two" + eol + ";" + eol + "loop_ _l.a 1 2" + eol + "save_" + eol;
    StarFile star = parse_star(text, "x");
    ASSERT_EQ(star.blocks[0].frames.size(), 1u);
    const StarFrame& f = star.blocks[0].frames[0];
    ASSERT_EQ(f.items.size(), 2u);
    EXPECT_EQ(f.items[0].value.text, "q");
    EXPECT_EQ(f.items[1].value.text, "one\ntwo");
    EXPECT_EQ(f.items[1].value.line, 5);
    ASSERT_EQ(f.loops.size(), 1u);
    EXPECT_EQ(f.loops[0].rows(), 2u);
    EXPECT_EQ(f.loops[0].line, 9);
  }
}

TEST(StarParser, HugeValuesAndLines) {
  // 2,097,152 characters, used as a bare word, as lines of a text field and as a quoted value.
  const std::string big(1 << 21, 'x');
  std::string text =
      "data_x\n_a " + big + "\n_b\n;\n" + big + "\n" + big + "\n;\n_c '" + big + "'\n";
  StarFile star = parse_star(text, "big");
  const std::vector<StarItem>& items = star.blocks[0].top.items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].value.text.size(), big.size());
  // Two lines and the newline between them; the newline before the closing semicolon is not part
  // of the value.
  EXPECT_EQ(items[1].value.text.size(), 2 * big.size() + 1);
  EXPECT_EQ(items[2].value.line, 8);
  EXPECT_TRUE(same_content(parse_star(write_star(star), "again"), star));
  testing::expect_input_error([&] { parse_star("data_x\n_a '" + big, "big"); }, "open quote", "big",
                              2, "is not closed on its line");
}

TEST(StarParser, MalformedFilesNameTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* message_part;
  };
  const Case cases[] = {
      {"", 0, "no data block"},
      {"# only a comment\n", 0, "no data block"},
      {"_tag value\n", 1, "expected data_NAME"},
      {"data_\n", 1, "needs a block name"},
      {"data_x\n_t 'open\n", 2, "opened with ' is not closed"},
      {"data_x\n_t \"open'\n_u 1\n", 2, "opened with \" is not closed"},
      {"data_x\n_t\n;\ntext\n", 3, "text field opened with ';' has no closing"},
      {"data_x\nloop_ _a _b 1 2 3 stop_\n", 2,
       "2 tags has 3 values, not whole rows (the last row has 1)"},
      {"data_x\nloop_\n1 2\n", 3, "expected the tags of the loop_"},
      {"data_x\nloop_ _a loop_ _b 1\n", 2, "nested loops"},
      {"data_x\n_a 1\n2\n", 3, "a value without a tag: '2'"},
      {"data_x\n_a\n_b 1\n", 2, "tag _a has no value (found tag _b)"},
      {"data_x\n_a\n", 2, "tag _a has no value (found the end of the file)"},
      {"data_x\nsave_f\n_a 1\n", 2,
       "save frame 'f' is not closed by save_ before the end of the file"},
      {"data_x\nsave_f\nsave_g\nsave_\nsave_\n", 2,
       "save frame 'f' is not closed by save_ before save_g (line 3)"},
      {"data_x\nsave_f\n_a 1\ndata_y\n", 2, "before data_y"},
      {"data_x\nsave_\n", 2, "save_ closes no save frame"},
      {"data_x\nstop_\n", 2, "stop_ without a loop_"},
      {"data_x\n_a 1\nsave_f\n_b 2\nloop_ _c 1 2 stop_ stop_\nsave_\n", 5, "stop_ without a loop_"},
  };
  for (const Case& c : cases) {
    testing::expect_input_error([&] { parse_star(c.text, "bad.nef"); }, c.text, "bad.nef", c.line,
                                c.message_part);
  }
  // The message cuts a long tag: the underscore, the control byte and 38 letters make 40
  // characters, then dots follow. The control byte is shown as an escape, not printed raw.
  const std::string long_tag = "data_x\n_\x01" + std::string(100, 't') + "\n";
  testing::expect_input_error([&] { parse_star(long_tag, "bad.nef"); }, "long tag", "bad.nef", 2,
                              "tag _\\x01" + std::string(38, 't') + "... has no value");
}

TEST(StarWriter, AwkwardValuesReadBackAsWritten) {
  // Each entry would be misread if written bare or in the wrong quotes, apart from a few plain
  // ones. "it' s" cannot stand in single quotes, since a quote before a blank closes the value,
  // and "' \" " can stand in neither kind. The entry with a zero byte gives its length, 8, because
  // a plain literal would end at that byte.
  const std::vector<std::string> awkward = {
      "plain",
      "",
      " ",
      "two words",
      "it's",
      "it' s",
      "say \"hi\" ",
      "both ' and \" here",
      "'",
      "\"",
      "''",
      "' \" ",
      "_underscore",
      "$frame",
      "#hash",
      ";semi",
      ";semi ' \" x",
      "[list]",
      "]",
      ".",
      "?",
      "..",
      "data_block",
      "DATA_x",
      "save_",
      "save_frame",
      "loop_",
      "Stop_",
      "global_",
      "line\nbreak",
      "\nleading break",
      "trailing break\n",
      "\n",
      "a\n;b",
      std::string("nul\0byte", 8),
      "tab\there",
      "caf\xc3\xa9",
      "\xff\xfe",
      "\x16",
      "\x01 \x02",
  };
  StarFile star;
  star.blocks.push_back({"block", 0, {}, {}});
  StarFrame frame{"frame", 0, {}, {}};
  StarLoop loop{{"_l.a", "_l.b"}, {}, 0};
  for (std::size_t i = 0; i < awkward.size(); ++i) {
    // A line starting with a semicolon closes a text field, so "a\n;b" has no form that reads
    // back. The writer must throw, and the value is kept out of the frame or write_star would fail
    // below.
    if (awkward[i].find("\n;") != std::string::npos) {
      EXPECT_THROW(star_token(star_text(awkward[i])), std::invalid_argument);
      continue;
    }
    frame.items.push_back({"_v.item_" + std::to_string(i), star_text(awkward[i]), 0});
    // The same value also goes into a loop, followed by its index. Adding two values each time
    // keeps the two-column rows whole.
    loop.values.push_back(star_text(awkward[i]));
    loop.values.push_back(star_text(std::to_string(i)));
  }
  frame.items.push_back({"_v.null_dot", star_null(), 0});
  // Both null signs must survive as nulls beside the "." and "?" entries above, which are ordinary
  // text.
  frame.items.push_back({"_v.null_question", StarValue{"?", true, 0}, 0});
  frame.loops.push_back(loop);
  star.blocks[0].frames.push_back(frame);
  std::string written = write_star(star);
  StarFile again = parse_star(written, "written");
  EXPECT_TRUE(same_content(again, star)) << written;
  EXPECT_EQ(write_star(again), written);
  // Changes the flag and leaves the text, to show that same_content compares both. This has to
  // follow the second write, which needs the file unchanged.
  again.blocks[0].frames[0].loops[0].values[0].null = true;
  EXPECT_FALSE(same_content(again, star));
  // The parser takes a lone carriage return as a line end, so this value would come back with "\n"
  // in its place; the writer refuses it.
  EXPECT_THROW(star_token(star_text("carriage\rreturn")), std::invalid_argument);
}

TEST(StarWriter, LayoutOfFramesAndLoops) {
  StarFile star;
  star.blocks.push_back({"nef", 0, {}, {}});
  StarFrame f{"list",
              0,
              {{"_s.sf_category", star_text("s"), 0}, {"_s.long_tag_name", star_text("a b"), 0}},
              {}};
  // Loop values are one flat list, row after row: four values over two tags give the rows 1, GLY
  // and 10, null.
  f.loops.push_back(
      {{"_p.id", "_p.name"}, {star_text("1"), star_text("GLY"), star_text("10"), star_null()}, 0});
  star.blocks[0].frames.push_back(f);
  // Values line up two blanks after the longest tag or cell: the 14-character _s.sf_category gets
  // four blanks, the 16-character _s.long_tag_name two.
  EXPECT_EQ(write_star(star),
            "data_nef\n"
            "\n"
            "save_list\n"
            "   _s.sf_category    s\n"
            "   _s.long_tag_name  'a b'\n"
            "\n"
            "   loop_\n"
            "      _p.id\n"
            "      _p.name\n"
            "\n"
            "      1   GLY\n"
            "      10  .\n"
            "   stop_\n"
            "save_\n"
            "\n");
}

}  // namespace
}  // namespace xpassign::peaks
