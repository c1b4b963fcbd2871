/*
 * Turns a Consensus into three kinds of output, each returned as one string: an aligned text table
 * with a summary, a CSV table and an SVG bar chart. The text and CSV tables share the same header
 * and residue rows, so their columns agree, while the chart has its own layout in pixels. The cell
 * of residue i and set k lies at i * nspec + k in the consensus, and the rows of both tables and
 * the bars of the chart rely on that order. In the chart the legend is measured before anything is
 * drawn, because the number of its lines moves the bar rows down and sets the picture's height.
 */
#include "report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "io/text.h"

namespace xpassign {

namespace {

// The columns must keep the order in which residue_row fills them: two fixed ones, then three for
// each set, numbered from 1. Two sets give eight columns.
std::vector<std::string> header_row(int nspec) {
  std::vector<std::string> row = {"code", "residue"};
  for (int k = 1; k <= nspec; ++k) {
    row.push_back("peak" + std::to_string(k));
    row.push_back("freq" + std::to_string(k));
    row.push_back("conflicts" + std::to_string(k));
  }
  return row;
}

// The code arrives ready for output because the callers differ: the text table passes the bare
// character, the CSV table a field that may be quoted.
std::vector<std::string> residue_row(const Consensus& consensus, int i, std::string code) {
  std::vector<std::string> row = {std::move(code),
                                  std::to_string(consensus.number[static_cast<std::size_t>(i)])};
  for (int k = 0; k < consensus.nspec; ++k) {
    // With three sets, the cell of residue 2 and set 1, both counted from 0, is at 2 * 3 + 1 = 7.
    const ConsensusCell& cell = consensus.cell[static_cast<std::size_t>(i * consensus.nspec + k)];
    row.push_back(std::to_string(cell.peak));
    row.push_back(frequency_text(cell.count, consensus.nrun));
    row.push_back(std::to_string(cell.conflicts));
  }
  return row;
}

// A one-character code as a CSV field: quoted when a reader could take it apart or trim it.
std::string csv_code(char code) {
  // CSV doubles a quote inside a quoted field, so a lone quote becomes four: the enclosing pair
  // and the doubled one.
  if (code == '"') return "\"\"\"\"";
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
  // quoted as if they were control characters.
  if (code == ',' || static_cast<unsigned char>(code) <= ' ')
    return std::string("\"") + code + "\"";
  return std::string(1, code);
}

// Hundredths as a decimal with two places; SVG coordinates are never negative.
std::string hundredths(long long value) {
  return two_decimal_text(value);
}

// The 2 pixels that a bar leaves free of its pitch are split by add_row into 1 pixel on either
// side.
constexpr int kPitch = 12;   // residue spacing along x
constexpr int kBar = 10;     // bar width
constexpr int kLeft = 60;    // room for the set labels and the frequency ticks
constexpr int kTop = 56;     // room for the title and the legend
// At 100 pixels, one pixel stands for one percent of the runs.
constexpr int kRow = 100;    // bar height of frequency 1
constexpr int kRowGap = 44;  // tick labels under a row, conflict marks above the next
// The width grows past this only from 55 residues on: 54 need 60 + 54 * 12 + 12 = 720.
constexpr int kMinWidth = 720;
constexpr int kLegendLine = 18;
constexpr const char* kStrong = "#2b7bba";
constexpr const char* kWeak = "#f0a030";
constexpr const char* kEmpty = "#d0d0d0";
constexpr const char* kConflict = "#d62728";
constexpr const char* kThreshold = "#505050";

// The text is escaped here, so callers pass it raw; text escaped beforehand would be escaped
// twice. The attributes go in as they are and must already be valid XML. y is the baseline of the
// text, not its top.
void add_text(std::string& svg, int x, int y, std::string_view attributes, std::string_view text) {
  svg.append("  <text x=\"").append(std::to_string(x)).append("\" y=\"").append(std::to_string(y));
  svg.append("\"");
  if (!attributes.empty()) svg.append(" ").append(attributes);
  svg.append(">").append(xml_escape(text)).append("</text>\n");
}

// The kind selects the symbol in add_legend: "line" and "dot" have their own, and any other value
// is drawn as a filled square.
struct LegendEntry {
  const char* kind;
  const char* colour;
  std::string label;
};

// The order here is the order on the picture. The first label contains min_freq, so its length,
// and with it the line breaks of the legend, can change with the threshold.
std::vector<LegendEntry> legend_entries(double min_freq) {
  return {
      {"bar", kStrong,
       "strong: crosspeak in at least " + shortest_decimal(min_freq) + " of the runs"},
      {"bar", kWeak, "other crosspeak"},
      {"bar", kEmpty, "no crosspeak"},
      {"dot", kConflict, "marked conflicting in some run"},
      {"line", kThreshold, "threshold"},
  };
}

// Text width as a generous guess (11 px sans-serif fonts average 5.5 to 6.3 px a character), so
// that a label never runs past the picture's edge.
int label_width(const std::string& label) {
  // This is 6.5 pixels a character, rounded up: the 15 characters of "other crosspeak" give (195 +
  // 1) / 2 = 98.
  return (13 * static_cast<int>(label.size()) + 1) / 2;
}

// The label starts 14 pixels after the symbol's left edge, and 16 pixels separate it from the next
// entry. "other crosspeak" takes 14 + 98 + 16 = 128.
int entry_width(const LegendEntry& entry) {
  return 14 + label_width(entry.label) + 16;
}

// Legend entries left to right, a new line of them where the next would pass the picture's
// right edge. Returns the number of lines.
int legend_lines(const std::vector<LegendEntry>& entries, int width) {
  int lines = 1;
  int x = 8;
  for (const LegendEntry& entry : entries) {
    // The gap after an entry need not fit, so its 16 pixels are taken off. The test on x keeps an
    // entry that is wider than the picture from leaving an empty line before it.
    if (x > 8 && x + entry_width(entry) - 16 > width - 8) {
      ++lines;
      x = 8;
    }
    x += entry_width(entry);
  }
  return lines;
}

// The line breaks must fall exactly where legend_lines counts them. svg_report reserves height
// from that count, so a change to one loop alone would let the legend run into the first row of
// bars.
void add_legend(std::string& svg, const std::vector<LegendEntry>& entries, int width) {
  int x = 8;
  int y = 35;  // middle of the line's symbols
  for (const LegendEntry& entry : entries) {
    if (x > 8 && x + entry_width(entry) - 16 > width - 8) {
      x = 8;
      y += kLegendLine;
    }
    const std::string mid = std::to_string(y);
    // The string_view makes this a comparison of characters; == on two const char pointers would
    // compare addresses.
    if (std::string_view(entry.kind) == "line") {
      svg += "  <line x1=\"" + std::to_string(x) + "\" y1=\"" + mid + "\" x2=\"" +
             std::to_string(x + 10) + "\" y2=\"" + mid + "\" stroke=\"" + entry.colour +
             "\" stroke-dasharray=\"4 3\"/>\n";
    } else if (std::string_view(entry.kind) == "dot") {
      svg += "  <circle cx=\"" + std::to_string(x + 5) + "\" cy=\"" + mid + "\" r=\"3\" fill=\"" +
             entry.colour + "\"/>\n";
    } else {
      svg += "  <rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y - 5) +
             "\" width=\"10\" height=\"10\" fill=\"" + entry.colour + "\"/>\n";
    }
    add_text(svg, x + 14, y + 4, "class=\"legend\"", entry.label);
    x += entry_width(entry);
  }
}

// Draws one set as a group. Bars and threshold are computed in hundredths of a pixel, as integers,
// while the fixed marks use whole pixels. In SVG y grows downwards, so heights are subtracted from
// the base line, and later elements cover earlier ones, so the order of the appends matters.
void add_row(std::string& svg, const Consensus& consensus, int k, double min_freq, int first_top) {
  const int top = first_top + k * (kRow + kRowGap);
  const int base = top + kRow;
  const int right = kLeft + consensus.nres * kPitch;
  // With the base at 174 and min_freq 0.5 this is 17400 - 5000 = 12400, drawn at y 124.00.
  const long long threshold = base * 100LL - std::llround(min_freq * kRow * 100);
  svg += "  <g class=\"set\" id=\"set" + std::to_string(k + 1) + "\">\n";
  add_text(svg, 8, top + kRow / 2 + 4, "font-size=\"12\"", "set " + std::to_string(k + 1));
  add_text(svg, kLeft - 6, top + 4, "text-anchor=\"end\"", "1");
  add_text(svg, kLeft - 6, base + 4, "text-anchor=\"end\"", "0");
  svg += "  <line class=\"grid\" x1=\"" + std::to_string(kLeft - 3) + "\" y1=\"" +
         std::to_string(top) + "\" x2=\"" + std::to_string(right) + "\" y2=\"" +
         std::to_string(top) + "\" stroke=\"#e0e0e0\"/>\n";

  for (int i = 0; i < consensus.nres; ++i) {
    const ConsensusCell& cell = consensus.cell[static_cast<std::size_t>(i * consensus.nspec + k)];
    const bool strong = is_strong(cell, consensus.nrun, min_freq);
    // A peak of 0 means that no crosspeak was the most frequent result. Its grey bar still has a
    // height: the share of runs that agreed on it.
    const char* kind = strong ? "strong" : cell.peak != 0 ? "weak" : "empty";
    const char* colour = strong ? kStrong : cell.peak != 0 ? kWeak : kEmpty;
    // Integer division rounded to the nearest hundredth of a pixel: 2 of 3 runs give (40000 + 3) /
    // 6 = 6667, a bar of 66.67 pixels. nrun must not be 0.
    const long long height =
        (2LL * kRow * 100 * cell.count + consensus.nrun) / (2LL * consensus.nrun);
    const long long y = base * 100LL - height;
    const int x = kLeft + i * kPitch + (kPitch - kBar) / 2;
    const std::string residue = std::string(1, consensus.code[static_cast<std::size_t>(i)]) + " " +
                                std::to_string(consensus.number[static_cast<std::size_t>(i)]) +
                                ", set " + std::to_string(k + 1) + ": ";
    const std::string runs = " in " + std::to_string(cell.count) + " of " +
                             std::to_string(consensus.nrun) + " runs (" +
                             frequency_text(cell.count, consensus.nrun) + ")";
    // Viewers show this as the tooltip of the bar. It is escaped below because the residue code
    // can be any character, including '<'.
    const std::string title =
        residue + (cell.peak != 0 ? "crosspeak " + std::to_string(cell.peak) : "no crosspeak") +
        runs +
        (cell.conflicts != 0 ? ", " + std::to_string(cell.conflicts) + " marked conflicting" : "");
    svg += "  <rect class=\"bar " + std::string(kind) + "\" x=\"" + std::to_string(x) + "\" y=\"" +
           hundredths(y) + "\" width=\"" + std::to_string(kBar) + "\" height=\"" +
           hundredths(height) + "\" fill=\"" + colour + "\"><title>" + xml_escape(title) +
           "</title></rect>\n";
    // The dot sits 4 pixels above the bar. Over a full bar it reaches 6.5 pixels above the row,
    // which kTop and kRowGap leave room for.
    if (cell.conflicts != 0) {
      svg += "  <circle class=\"conflict\" cx=\"" + std::to_string(x + kBar / 2) + "\" cy=\"" +
             hundredths(y - 400) + "\" r=\"2.5\" fill=\"" + kConflict + "\"/>\n";
    }
  }
  // Drawn over the bars, so that it shows where each bar crosses it.
  svg += "  <line class=\"threshold\" x1=\"" + std::to_string(kLeft) + "\" y1=\"" +
         hundredths(threshold) + "\" x2=\"" + std::to_string(right) + "\" y2=\"" +
         hundredths(threshold) + "\" stroke=\"" + std::string(kThreshold) +
         "\" stroke-dasharray=\"4 3\"/>\n";
  // The axis comes after the bars so that their lower edges do not cover it.
  svg += "  <line class=\"axis\" x1=\"" + std::to_string(kLeft - 3) + "\" y1=\"" +
         std::to_string(base) + "\" x2=\"" + std::to_string(right) + "\" y2=\"" +
         std::to_string(base) + "\" stroke=\"#000000\"/>\n";

  // Sequence codes under every bar; residue numbers at every tenth residue.
  svg += "  <g class=\"codes\" font-size=\"10\" text-anchor=\"middle\">\n";
  for (int i = 0; i < consensus.nres; ++i) {
    add_text(svg, kLeft + i * kPitch + kPitch / 2, base + 12, "",
             std::string(1, consensus.code[static_cast<std::size_t>(i)]));
  }
  svg +=
      "  </g>\n  <g class=\"numbers\" font-size=\"8\" text-anchor=\"middle\" fill=\"#606060\">\n";
  for (int i = 0; i < consensus.nres; ++i) {
    const std::int32_t number = consensus.number[static_cast<std::size_t>(i)];
    // The test is on the residue's own number, not its position, so a chain numbered from 95 gets
    // its first label at 100.
    if (number % 10 == 0) {
      add_text(svg, kLeft + i * kPitch + kPitch / 2, base + 24, "", std::to_string(number));
    }
  }
  // Closes the group of numbers and then the group of the set, opened at the top of this function.
  svg += "  </g>\n  </g>\n";
}

}  // namespace

// All rows are built before any is written, since the width of a column depends on its longest
// entry, header included.
std::string text_report(const Consensus& consensus, double min_freq) {
  std::vector<std::vector<std::string>> rows = {header_row(consensus.nspec)};
  for (int i = 0; i < consensus.nres; ++i) {
    rows.push_back(
        residue_row(consensus, i, std::string(1, consensus.code[static_cast<std::size_t>(i)])));
  }
  std::vector<std::size_t> width(rows[0].size(), 0);
  for (const auto& row : rows) {
    // Each row has as many columns as the header, so c stays within width.
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += "  ";
      // The padding goes first, which aligns the columns on the right. No entry is longer than its
      // column's width, so the unsigned subtraction cannot wrap.
      out.append(width[c] - row[c].size(), ' ').append(row[c]);
    }
    out += "\n";
  }

  out += "\n" + std::to_string(consensus.nrun) +
         " runs; strong: a crosspeak (not 0) given by at least " + shortest_decimal(min_freq) +
         " of the runs\n";
  const std::vector<SetSummary> summary = summarize(consensus, min_freq);
  for (std::size_t k = 0; k < summary.size(); ++k) {
    // Only a count of exactly one takes the singular; zero reads "0 crosspeaks are".
    const int shared = summary[k].shared;
    out += "set " + std::to_string(k + 1) + ": " + std::to_string(summary[k].strong) +
           " strong of " + std::to_string(summary[k].with_peak) +
           " residues with a crosspeak in any run; " + std::to_string(shared) +
           (shared == 1 ? " crosspeak is" : " crosspeaks are") +
           " the consensus of more than one residue\n";
  }
  return out;
}

// Takes no min_freq because the table holds only counts and frequencies; the strong marking and
// the summary appear in the text report.
std::string csv_report(const Consensus& consensus) {
  std::string out;
  // Inside this function the name hides the add_row that draws a chart row.
  auto add_row = [&out](const std::vector<std::string>& row) {
    for (std::size_t c = 0; c < row.size(); ++c) out += (c > 0 ? "," : "") + row[c];
    out += "\n";
  };
  add_row(header_row(consensus.nspec));
  for (int i = 0; i < consensus.nres; ++i) {
    add_row(residue_row(consensus, i, csv_code(consensus.code[static_cast<std::size_t>(i)])));
  }
  return out;
}

std::string svg_report(const Consensus& consensus, double min_freq) {
  const int width = std::max(kLeft + consensus.nres * kPitch + 12, kMinWidth);
  const std::vector<LegendEntry> legend = legend_entries(min_freq);
  // kTop already has room for one legend line. At width 720 and min_freq 0.5 the fourth entry
  // would end at 567 + 225 - 16 = 776, past 712, so there are two lines and the first row starts
  // at 56 + 18 = 74.
  const int top = kTop + (legend_lines(legend, width) - 1) * kLegendLine;
  // The gap under the last row is counted too, because it holds that row's codes and numbers. Two
  // sets below a top of 74 give 74 + 288 + 4 = 366.
  const int height = top + consensus.nspec * (kRow + kRowGap) + 4;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
         " " + std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  // Must stay the first element drawn, or it would cover the others.
  svg += "  <rect class=\"background\" x=\"0\" y=\"0\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\" fill=\"#ffffff\"/>\n";
  add_text(svg, 8, 18, "font-size=\"14\"",
           "Consensus of " + std::to_string(consensus.nrun) +
               " runs: how often the most frequent crosspeak was given to each residue");
  add_legend(svg, legend, width);
  for (int k = 0; k < consensus.nspec; ++k) add_row(svg, consensus, k, min_freq, top);
  svg += "</svg>\n";
  return svg;
}

// Both kinds of quotes are escaped as well, so the result fits in an attribute value as well as in
// element text.
std::string xml_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // XML forbids most control characters even as references; other bytes are taken as
        // Latin-1, so that the document stays valid UTF-8.
        if (byte < 0x20) {
          // Tabs and line breaks are replaced too, one replacement character for each byte.
          out += "&#xFFFD;";
        } else if (byte >= 0x7F) {
          // Bytes here are at least 0x7F, so two hex digits are always right: 0xE9 becomes &#xE9;.
          static const char hex[] = "0123456789ABCDEF";
          out += "&#x";
          out += hex[byte >> 4];
          out += hex[byte & 15];
          out += ';';
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string shortest_decimal(double value) {
  char buffer[32];
  // Without a format or precision, to_chars gives the shortest text that reads back as the same
  // double, so 0.1 stays "0.1". That takes at most 24 characters, which fit the buffer, and no
  // terminating null is written, hence the end pointer below.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace xpassign
