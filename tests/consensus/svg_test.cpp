// The picture must be well-formed XML with one bar per residue and data set, whatever the
// residue codes are. A small XML reader checks it, so the test needs no outside tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "consensus/consensus.h"
#include "consensus/consensus_report.h"
#include "formats/result_files.h"

namespace xpassign {
namespace {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;  // values as written, references not expanded
  int parent = -1;
  std::string text;  // the character data directly inside, as written
};

struct XmlDocument {
  std::vector<XmlElement> elements;
  std::string error;  // empty when the document is well-formed
};

bool name_start(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':';
}
bool name_char(char c) {
  return name_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

bool references_ok(std::string_view s) {
  for (std::size_t at = s.find('&'); at != std::string_view::npos; at = s.find('&', at + 1)) {
    const std::size_t end = s.find(';', at);
    if (end == std::string_view::npos) return false;
    const std::string_view ref = s.substr(at + 1, end - at - 1);
    if (ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos") continue;
    const bool hex = ref.starts_with("#x");
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    if (!ref.starts_with("#") || digits.empty()) return false;
    for (const char c : digits) {
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                : std::isdigit(static_cast<unsigned char>(c)))) {
        return false;
      }
    }
  }
  return true;
}

// Elements, attributes, character data, references, comments and the XML declaration; the
// output is plain ASCII, so anything else is an error too.
XmlDocument parse_xml(std::string_view s) {
  XmlDocument doc;
  std::size_t pos = 0;
  auto fail = [&](const std::string& what) {
    doc.error = what + " at byte " + std::to_string(pos);
    return doc;
  };
  for (pos = 0; pos < s.size(); ++pos) {
    if (s[pos] != '\n' && s[pos] != '\t' && (s[pos] < 0x20 || s[pos] > 0x7E)) {
      return fail("a byte that is not printable ASCII");
    }
  }
  pos = 0;
  if (s.starts_with("<?xml")) {
    pos = s.find("?>");
    if (pos == std::string_view::npos) return fail("unterminated declaration");
    pos += 2;
  }
  auto space = [&] {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\n' || s[pos] == '\t')) ++pos;
  };
  auto name = [&] {
    const std::size_t start = pos;
    if (pos < s.size() && name_start(s[pos])) {
      while (pos < s.size() && name_char(s[pos])) ++pos;
    }
    return std::string(s.substr(start, pos - start));
  };
  std::vector<int> open;
  bool root_done = false;
  while (pos < s.size()) {
    if (s[pos] != '<') {
      const std::size_t end = std::min(s.find('<', pos), s.size());
      const std::string_view text = s.substr(pos, end - pos);
      if (!references_ok(text)) return fail("a bad reference");
      if (open.empty() && text.find_first_not_of(" \n\t") != std::string_view::npos) {
        return fail("text outside the root element");
      }
      if (!open.empty()) doc.elements[static_cast<std::size_t>(open.back())].text += text;
      pos = end;
    } else if (s.substr(pos).starts_with("<!--")) {
      pos = s.find("-->", pos);
      if (pos == std::string_view::npos) return fail("unterminated comment");
      pos += 3;
    } else if (s.substr(pos).starts_with("</")) {
      pos += 2;
      const std::string closing = name();
      space();
      if (pos >= s.size() || s[pos] != '>') return fail("bad end tag");
      if (open.empty() || doc.elements[static_cast<std::size_t>(open.back())].name != closing) {
        return fail("end tag " + closing + " does not match");
      }
      ++pos;
      open.pop_back();
      root_done = open.empty();
    } else {
      if (root_done) return fail("a second root element");
      ++pos;
      XmlElement element;
      element.name = name();
      element.parent = open.empty() ? -1 : open.back();
      if (element.name.empty()) return fail("bad element name");
      bool self_closing = false;
      while (true) {
        const std::size_t before = pos;
        space();
        if (pos >= s.size()) return fail("unterminated start tag");
        if (s[pos] == '>') break;
        if (s.substr(pos).starts_with("/>")) {
          self_closing = true;
          ++pos;
          break;
        }
        if (pos == before) return fail("no blank before an attribute");
        const std::string attribute = name();
        if (attribute.empty()) return fail("bad attribute name");
        space();
        if (pos >= s.size() || s[pos] != '=') return fail("attribute without value");
        ++pos;
        space();
        if (pos >= s.size() || (s[pos] != '"' && s[pos] != '\'')) return fail("unquoted value");
        const char quote = s[pos++];
        const std::size_t end = s.find(quote, pos);
        if (end == std::string_view::npos) return fail("unterminated value");
        const std::string_view value = s.substr(pos, end - pos);
        if (value.find('<') != std::string_view::npos || !references_ok(value)) {
          return fail("bad attribute value");
        }
        if (!element.attributes.emplace(attribute, value).second) return fail("repeated attribute");
        pos = end + 1;
      }
      ++pos;
      doc.elements.push_back(element);
      if (self_closing) {
        root_done = open.empty();
      } else {
        open.push_back(static_cast<int>(doc.elements.size()) - 1);
      }
    }
  }
  if (!open.empty())
    return fail("unclosed element " + doc.elements[static_cast<std::size_t>(open.back())].name);
  if (!root_done) return fail("no root element");
  return doc;
}

bool has_class(const XmlElement& element, std::string_view word) {
  const auto found = element.attributes.find("class");
  if (found == element.attributes.end()) return false;
  std::string_view classes = found->second;
  while (!classes.empty()) {
    const std::size_t end = std::min(classes.find(' '), classes.size());
    if (classes.substr(0, end) == word) return true;
    classes.remove_prefix(std::min(end + 1, classes.size()));
  }
  return false;
}

// The id of the data set row an element stands in, or "".
std::string row_of(const XmlDocument& doc, int index) {
  for (int at = doc.elements[static_cast<std::size_t>(index)].parent; at >= 0;
       at = doc.elements[static_cast<std::size_t>(at)].parent) {
    const XmlElement& element = doc.elements[static_cast<std::size_t>(at)];
    if (has_class(element, "set")) return element.attributes.at("id");
  }
  return "";
}

int count_class(const XmlDocument& doc, std::string_view word, std::string_view row = "") {
  int count = 0;
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    if (has_class(doc.elements[i], word) &&
        (row.empty() || row_of(doc, static_cast<int>(i)) == row)) {
      ++count;
    }
  }
  return count;
}

// The tick labels of a row, in order.
std::vector<std::string> codes_of(const XmlDocument& doc, std::string_view row) {
  std::vector<std::string> codes;
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    const int parent = doc.elements[i].parent;
    if (parent >= 0 && has_class(doc.elements[static_cast<std::size_t>(parent)], "codes") &&
        row_of(doc, static_cast<int>(i)) == row) {
      codes.push_back(doc.elements[i].text);
    }
  }
  return codes;
}

TEST(XmlCheck, RefusesWhatIsNotWellFormed) {
  const char* const bad[] = {
      "<svg><g></svg>",
      "<svg a=\"1\" a=\"2\"/>",
      "<svg a=1/>",
      "<svg>&amp</svg>",
      "<svg>a & b</svg>",
      "<svg/><svg/>",
      "<svg><text>é</text></svg>",
      "<svg",
  };
  for (const char* text : bad) EXPECT_NE(parse_xml(text).error, "") << text;
  EXPECT_EQ(
      parse_xml("<?xml version=\"1.0\"?>\n<svg a='1' b=\"&lt;&#233;&#xE9;\"><g/>x</svg>\n").error,
      "");
}

TEST(ConsensusPicture, OneBarPerResidueAndDataSet) {
  const std::string dir = std::string(XPASSIGN_FIXTURES) + "/consensus/";
  const std::vector<std::string> files = {dir + "basic_1.txt", dir + "basic_2.txt",
                                          dir + "basic_3.txt"};
  const Consensus consensus = form_consensus(read_result_files(files, std::nullopt));
  const XmlDocument doc = parse_xml(svg_report(consensus, 0.8));
  ASSERT_EQ(doc.error, "");
  EXPECT_EQ(doc.elements[0].name, "svg");
  EXPECT_EQ(count_class(doc, "bar"), 14);
  for (const char* row : {"set1", "set2"}) {
    EXPECT_EQ(count_class(doc, "bar", row), 7) << row;
    EXPECT_EQ(codes_of(doc, row), (std::vector<std::string>{"M", "Q", "I", "F", "V", "K", "G"}));
  }
  // Strong, other crosspeak and no crosspeak, as in the basic table; three cells with conflicts.
  EXPECT_EQ(count_class(doc, "strong"), 6);
  EXPECT_EQ(count_class(doc, "weak"), 5);
  EXPECT_EQ(count_class(doc, "empty"), 3);
  EXPECT_EQ(count_class(doc, "conflict"), 3);
  EXPECT_EQ(count_class(doc, "strong", "set1"), 2);
  EXPECT_EQ(count_class(doc, "strong", "set2"), 4);
  // A lower threshold only recolours bars.
  const XmlDocument lower = parse_xml(svg_report(consensus, 0.6));
  EXPECT_EQ(count_class(lower, "bar"), 14);
  EXPECT_EQ(count_class(lower, "strong"), 10);
}

// A consensus of `nres` residues and one data set, every cell strong.
Consensus uniform(int nres) {
  Consensus consensus;
  consensus.nrun = 5;
  consensus.nres = nres;
  consensus.nspec = 1;
  for (int i = 1; i <= nres; ++i) {
    consensus.code += 'A';
    consensus.number.push_back(i);
    consensus.cell.push_back({i, 5, 0, true});
    consensus.second.push_back({});
    consensus.agree.push_back(5);
  }
  return consensus;
}

// Pictures of every width near the narrowest keep the whole legend inside, whatever the
// threshold's digits, and a caption too long for its row is cut.
TEST(ConsensusPicture, LegendInsideThePicture) {
  for (const int nres : {1, 50, 54, 55, 56, 57, 58, 59, 60, 62, 70}) {
    for (const double min_freq : {0.8, 0.8333333333333334, 1.0}) {
      const XmlDocument doc =
          parse_xml(svg_report(uniform(nres), min_freq, {"set 1: " + std::string(300, 'x')}));
      ASSERT_EQ(doc.error, "");
      const int width = std::stoi(doc.elements[0].attributes.at("width"));
      int labels = 0;
      for (const XmlElement& e : doc.elements) {
        // Legend labels at 6 px a character, the bold row captions at 7 px.
        const int per = has_class(e, "legend") ? 6 : has_class(e, "caption") ? 7 : 0;
        if (per == 0) continue;
        ++labels;
        EXPECT_LE(std::stoi(e.attributes.at("x")) + per * static_cast<int>(e.text.size()), width)
            << nres << " residues, " << min_freq << ": " << e.text;
      }
      EXPECT_GT(labels, 0);
    }
  }
}

std::vector<std::string> texts_of_class(const XmlDocument& doc, std::string_view word,
                                        std::string_view row = "") {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    if (has_class(doc.elements[i], word) &&
        (row.empty() || row_of(doc, static_cast<int>(i)) == row)) {
      out.push_back(doc.elements[i].text);
    }
  }
  return out;
}

// What a reader of the picture must see: the split of the runs between the first and second
// answers, ties, how many runs marked a crosspeak conflicting, and "no crosspeak" as a thin line
// rather than a bar.
TEST(ConsensusPicture, SplitTiesConflictsAndNoCrosspeak) {
  const std::string dir = std::string(XPASSIGN_FIXTURES) + "/consensus/";
  const std::vector<std::string> files = {dir + "basic_1.txt", dir + "basic_2.txt",
                                          dir + "basic_3.txt"};
  const Consensus consensus = form_consensus(read_result_files(files, std::nullopt));
  const XmlDocument doc = parse_xml(svg_report(consensus, 0.8, {"HNCA: hnca.list", "H<N>CO"}));
  ASSERT_EQ(doc.error, "");
  EXPECT_EQ(texts_of_class(doc, "caption"),
            (std::vector<std::string>{"HNCA: hnca.list", "H&lt;N&gt;CO"}));
  EXPECT_EQ(count_class(doc, "axis-title"), 2);
  // Set 1: 5 of Q, 0 of I, 7 of F, 5 of K and 4 of G share their runs with a second answer;
  // I (0 against 4) and G (4 against 9) are ties. Set 2: I and K.
  EXPECT_EQ(count_class(doc, "second", "set1"), 5);
  EXPECT_EQ(count_class(doc, "second", "set2"), 2);
  EXPECT_EQ(count_class(doc, "tie", "set1"), 2);
  EXPECT_EQ(count_class(doc, "tie", "set2"), 0);
  EXPECT_EQ(texts_of_class(doc, "conflict", "set1"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(texts_of_class(doc, "conflict", "set2"), (std::vector<std::string>{"1", "2"}));
  for (const XmlElement& e : doc.elements) {
    if (has_class(e, "bar")) {
      EXPECT_EQ(e.attributes.at("width"), has_class(e, "empty") ? "2" : "10");
    }
  }
}

// Long proteins wrap into blocks of rows of at most 100 residues, as even as tens allow.
TEST(ConsensusPicture, LongProteinsWrap) {
  struct Case {
    int nres;
    std::vector<int> per_row;
  };
  const Case cases[] = {
      {100, {100}},           {101, {60, 41}},         {250, {90, 90, 70}},
      {300, {100, 100, 100}}, {301, {80, 80, 80, 61}},
  };
  for (const Case& c : cases) {
    const XmlDocument doc = parse_xml(svg_report(uniform(c.nres), 0.8));
    ASSERT_EQ(doc.error, "");
    for (std::size_t b = 0; b < c.per_row.size(); ++b) {
      const std::string row = b == 0 ? "set1" : "set1-" + std::to_string(b + 1);
      EXPECT_EQ(count_class(doc, "bar", row), c.per_row[b]) << c.nres << " " << row;
    }
    EXPECT_EQ(count_class(doc, "bar"), c.nres);
    const int width = std::stoi(doc.elements[0].attributes.at("width"));
    EXPECT_LE(width, 64 + 100 * 12 + 16) << c.nres;
  }
}

TEST(ConsensusPicture, ResidueCodesThatXmlMustEscape) {
  const std::string codes = "&<>\"', \xE9\x01";
  std::string text;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, " %c%4zu%4zu\r\n", codes[i], i + 1, i + 1);
    text += line;
  }
  const ResultText files[] = {{"a", text}, {"b", text}};
  const Consensus consensus = form_consensus(read_runs(files, std::nullopt));
  ASSERT_EQ(consensus.code, codes);

  const XmlDocument doc = parse_xml(svg_report(consensus, 0.8));
  ASSERT_EQ(doc.error, "");
  EXPECT_EQ(count_class(doc, "bar"), 9);
  EXPECT_EQ(codes_of(doc, "set1"),
            (std::vector<std::string>{"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", ",", " ",
                                      "&#xE9;", "&#xFFFD;"}));

  // In CSV a code that a reader would split, unquote or trim is quoted.
  const std::string csv = csv_report(consensus);
  for (const char* row : {"\n&,1,", "\n<,2,", "\n\"\"\"\",4,", "\n',5,", "\n\",\",6,", "\n\" \",7,",
                          "\n\xE9,8,", "\n\"\x01\",9,"}) {
    EXPECT_NE(csv.find(row), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace xpassign
