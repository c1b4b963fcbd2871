// The consensus as an SVG picture: per data set a row of stacked bars, rows wrapped into blocks of
// at most 100 residues.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "consensus/consensus_report.h"
#include "io/text.h"

namespace xpassign {

namespace {

constexpr int kPitch = 12;         // residue spacing along x
constexpr int kBar = 10;           // bar width
constexpr int kLeft = 64;          // room for the axis title and the tick labels
constexpr int kTitle = 56;         // top of the legend's first line below the title
constexpr int kLegendLine = 18;    // height of a line of the legend
constexpr int kCaption = 18;       // a row's caption above its marks
constexpr int kMarks = 22;         // conflict counts and tie marks above the bars
constexpr int kRow = 100;          // bar height of frequency 1
constexpr int kBelow = 30;         // residue codes and numbers under a row
constexpr int kBlockGap = 14;      // between blocks of rows
constexpr int kMaxPerBlock = 100;  // residues in one row at most
constexpr int kMinWidth = 720;
constexpr int kRowHeight = kCaption + kMarks + kRow + kBelow;

constexpr const char* kStrong = "#2b7bba";
constexpr const char* kWeak = "#f0a030";
constexpr const char* kSecond = "#9a9a9a";
constexpr const char* kNone = "#c4c4c4";
constexpr const char* kConflict = "#d62728";
constexpr const char* kThreshold = "#505050";

std::string num(long long v) {
  return std::to_string(v);
}

// Hundredths as a decimal with two places; coordinates are never negative.
std::string hundredths(long long value) {
  return two_decimal_text(value);
}

void add_text(std::string& svg, int x, int y, std::string_view attributes, std::string_view text) {
  svg.append("  <text x=\"").append(num(x)).append("\" y=\"").append(num(y)).append("\"");
  if (!attributes.empty()) svg.append(" ").append(attributes);
  svg.append(">").append(xml_escape(text)).append("</text>\n");
}

// ---- legend

struct LegendEntry {
  const char* kind;  // the symbol: bar, none, dot, tie, line
  const char* colour;
  std::string label;
};

std::vector<LegendEntry> legend_entries(double min_freq) {
  return {
      {"bar", kStrong,
       "strong: crosspeak in at least " + shortest_decimal(min_freq) + " of the runs"},
      {"bar", kWeak, "other crosspeak"},
      {"bar", kSecond, "second answer (stacked)"},
      {"none", kNone, "no crosspeak"},
      {"dot", kConflict, "runs that marked it conflicting"},
      {"tie", "#000000", "tie: the second answer as often"},
      {"line", kThreshold, "threshold"},
  };
}

// Text width as a generous guess (11 px sans-serif fonts average 5.5 to 6.3 px a character), so
// that a label never runs past the picture's edge.
int label_width(const std::string& label) {
  return (13 * static_cast<int>(label.size()) + 1) / 2;
}

int entry_width(const LegendEntry& entry) {
  return 14 + label_width(entry.label) + 16;
}

// Entries left to right, a new line where the next would pass the right edge; calls
// place(entry, x, y) for each and returns the number of lines.
template <typename Place>
int lay_out_legend(const std::vector<LegendEntry>& entries, int width, Place place) {
  int x = 8, y = 35, lines = 1;
  for (const LegendEntry& entry : entries) {
    if (x > 8 && x + entry_width(entry) - 16 > width - 8) {
      x = 8;
      y += kLegendLine;
      ++lines;
    }
    place(entry, x, y);
    x += entry_width(entry);
  }
  return lines;
}

void add_legend_entry(std::string& svg, const LegendEntry& entry, int x, int y) {
  const std::string_view kind = entry.kind;
  const std::string colour = entry.colour;
  if (kind == "line") {
    svg += "  <line x1=\"" + num(x) + "\" y1=\"" + num(y) + "\" x2=\"" + num(x + 10) + "\" y2=\"" +
           num(y) + "\" stroke=\"" + colour + "\" stroke-dasharray=\"4 3\"/>\n";
  } else if (kind == "dot") {
    add_text(svg, x + 5, y + 4,
             "font-size=\"10\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"" + colour + "\"",
             "2");
  } else if (kind == "tie") {
    add_text(svg, x + 5, y + 4, "font-size=\"11\" font-weight=\"bold\" text-anchor=\"middle\"",
             "=");
  } else if (kind == "none") {
    svg += "  <rect x=\"" + num(x + 4) + "\" y=\"" + num(y - 5) +
           "\" width=\"2\" height=\"10\" fill=\"" + colour + "\"/>\n";
  } else {
    svg += "  <rect x=\"" + num(x) + "\" y=\"" + num(y - 5) +
           "\" width=\"10\" height=\"10\" fill=\"" + colour + "\"/>\n";
  }
  add_text(svg, x + 14, y + 4, "class=\"legend\"", entry.label);
}

// ---- rows

// Residues [first, first + count) of one block.
struct Block {
  int first = 0;
  int count = 0;
};

// Blocks of equal size as far as possible, at most 100 residues, a multiple of ten when wrapped.
std::vector<Block> blocks_of(int nres) {
  if (nres <= kMaxPerBlock) return {{0, nres}};
  const int nblock = (nres + kMaxPerBlock - 1) / kMaxPerBlock;
  int per = (nres + nblock - 1) / nblock;
  per = std::min(kMaxPerBlock, (per + 9) / 10 * 10);
  std::vector<Block> out;
  for (int first = 0; first < nres; first += per)
    out.push_back({first, std::min(per, nres - first)});
  return out;
}

// Bar height for `count` of `nrun` runs, in hundredths of a pixel.
long long bar_height(std::int32_t count, int nrun) {
  return (2LL * kRow * 100 * count + nrun) / (2LL * nrun);
}

std::string answer_text(std::int32_t peak) {
  return peak != 0 ? "crosspeak " + std::to_string(peak) : "no crosspeak";
}

constexpr int kNoneWidth = 2;  // "no crosspeak" is a thin line, so that it never looks like data

// One stacked segment from y_bottom (hundredths) up by height.
void add_segment(std::string& svg, const std::string& cls, int x, long long y_bottom,
                 long long height, bool none, const char* colour, const std::string& title) {
  const int left = none ? x + (kBar - kNoneWidth) / 2 : x;
  svg += "  <rect class=\"" + cls + "\" x=\"" + num(left) + "\" y=\"" +
         hundredths(y_bottom - height) + "\" width=\"" + num(none ? kNoneWidth : kBar) +
         "\" height=\"" + hundredths(height) + "\" fill=\"" + (none ? kNone : colour) +
         "\"><title>" + xml_escape(title) + "</title></rect>\n";
}

void add_bar(std::string& svg, const Consensus& consensus, int i, int k, int x, int base,
             double min_freq, const std::string& label) {
  const std::size_t c = static_cast<std::size_t>(i * consensus.nspec + k);
  const ConsensusCell& cell = consensus.cell[c];
  const RunnerUp& next = consensus.second[c];
  const int nrun = consensus.nrun;
  const bool strong = is_strong(consensus, i, k, min_freq);
  const std::string residue = std::string(1, consensus.code[static_cast<std::size_t>(i)]) + " " +
                              std::to_string(consensus.number[static_cast<std::size_t>(i)]) + ", " +
                              label + ": ";
  auto runs = [&](std::int32_t count) {
    return " in " + std::to_string(count) + " of " + std::to_string(nrun) + " runs (" +
           frequency_text(count, nrun) + ")";
  };
  std::string title = residue + answer_text(cell.peak) + runs(cell.count);
  if (cell.conflicts != 0) title += ", " + std::to_string(cell.conflicts) + " marked conflicting";
  if (next.count != 0) title += "; then " + answer_text(next.peak) + runs(next.count);
  if (next.count != 0 && next.count == cell.count) title += ": a tie";

  const long long bottom = base * 100LL;
  const long long first = bar_height(cell.count, nrun);
  const char* kind = strong ? "strong" : cell.peak != 0 ? "weak" : "empty";
  add_segment(svg, std::string("bar ") + kind, x, bottom, first, cell.peak == 0,
              strong ? kStrong : kWeak, title);
  long long top = bottom - first;
  if (next.count != 0) {
    const long long second = bar_height(next.count, nrun);
    add_segment(svg, next.peak != 0 ? "second" : "second none", x, top, second, next.peak == 0,
                kSecond, title);
    top -= second;
  }
  // Marks stand above the stack: the number of conflicting runs, then a tie.
  long long mark = top - 300;
  if (cell.conflicts != 0) {
    svg += "  <text class=\"conflict\" x=\"" + num(x + kBar / 2) + "\" y=\"" + hundredths(mark) +
           "\" font-size=\"9\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"" + kConflict +
           "\">" + std::to_string(cell.conflicts) + "</text>\n";
    mark -= 1000;
  }
  if (next.count != 0 && next.count == cell.count) {
    svg += "  <text class=\"tie\" x=\"" + num(x + kBar / 2) + "\" y=\"" + hundredths(mark) +
           "\" font-size=\"11\" font-weight=\"bold\" text-anchor=\"middle\">=</text>\n";
  }
}

void add_row(std::string& svg, const Consensus& consensus, const Block& block, int b, int k,
             int row_top, double min_freq, const std::string& label) {
  const int top = row_top + kCaption + kMarks;
  const int base = top + kRow;
  const int right = kLeft + block.count * kPitch;
  const std::string id =
      "set" + std::to_string(k + 1) + (b == 0 ? "" : "-" + std::to_string(b + 1));
  svg += "  <g class=\"set\" id=\"" + id + "\">\n";
  std::string caption = label;
  if (block.count < consensus.nres) {
    caption +=
        "   residues " + std::to_string(consensus.number[static_cast<std::size_t>(block.first)]) +
        "-" +
        std::to_string(consensus.number[static_cast<std::size_t>(block.first + block.count - 1)]);
  }
  add_text(svg, kLeft, row_top + 13, "class=\"caption\" font-size=\"12\" font-weight=\"bold\"",
           caption);
  const int middle = top + kRow / 2;
  add_text(
      svg, 14, middle,
      "class=\"axis-title\" font-size=\"10\" text-anchor=\"middle\" transform=\"rotate(-90 14 " +
          num(middle) + ")\"",
      "fraction of runs");
  for (const auto& [frac, text] : {std::pair{0, "0"}, std::pair{50, "0.5"}, std::pair{100, "1"}}) {
    const int y = base - frac * kRow / 100;
    add_text(svg, kLeft - 6, y + 4, "font-size=\"10\" text-anchor=\"end\"", text);
    svg += "  <line class=\"grid\" x1=\"" + num(kLeft - 3) + "\" y1=\"" + num(y) + "\" x2=\"" +
           num(right) + "\" y2=\"" + num(y) + "\" stroke=\"#e8e8e8\"/>\n";
  }
  for (int j = 0; j < block.count; ++j) {
    add_bar(svg, consensus, block.first + j, k, kLeft + j * kPitch + (kPitch - kBar) / 2, base,
            min_freq, label);
  }
  // Drawn over the bars, so that it shows where each bar crosses it.
  const long long threshold = base * 100LL - std::llround(min_freq * kRow * 100);
  svg += "  <line class=\"threshold\" x1=\"" + num(kLeft) + "\" y1=\"" + hundredths(threshold) +
         "\" x2=\"" + num(right) + "\" y2=\"" + hundredths(threshold) + "\" stroke=\"" +
         kThreshold + "\" stroke-dasharray=\"4 3\"/>\n";
  svg += "  <line class=\"axis\" x1=\"" + num(kLeft - 3) + "\" y1=\"" + num(base) + "\" x2=\"" +
         num(right) + "\" y2=\"" + num(base) + "\" stroke=\"#000000\"/>\n";

  // Sequence codes under every bar; residue numbers at the first residue and every tenth.
  svg += "  <g class=\"codes\" font-size=\"10\" text-anchor=\"middle\">\n";
  for (int j = 0; j < block.count; ++j) {
    add_text(svg, kLeft + j * kPitch + kPitch / 2, base + 12, "",
             std::string(1, consensus.code[static_cast<std::size_t>(block.first + j)]));
  }
  svg +=
      "  </g>\n  <g class=\"numbers\" font-size=\"8\" text-anchor=\"middle\" fill=\"#606060\">\n";
  for (int j = 0; j < block.count; ++j) {
    const std::int32_t number = consensus.number[static_cast<std::size_t>(block.first + j)];
    if (number % 10 == 0 || j == 0) {
      add_text(svg, kLeft + j * kPitch + kPitch / 2, base + 24, "", std::to_string(number));
    }
  }
  svg += "  </g>\n  </g>\n";
}

}  // namespace

std::string svg_report(const Consensus& consensus, double min_freq,
                       const std::vector<std::string>& set_labels) {
  const std::vector<Block> blocks = blocks_of(consensus.nres);
  const int widest = blocks.empty() ? 0 : blocks[0].count;
  const int width = std::max(kLeft + widest * kPitch + 16, kMinWidth);
  const std::vector<LegendEntry> legend = legend_entries(min_freq);
  const int lines = lay_out_legend(legend, width, [](const LegendEntry&, int, int) {});
  const int top = kTitle + (lines - 1) * kLegendLine;
  const int block_height = consensus.nspec * kRowHeight + kBlockGap;
  const int height = top + static_cast<int>(blocks.size()) * block_height;

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" +
         num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
         "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg += "  <rect class=\"background\" x=\"0\" y=\"0\" width=\"" + num(width) + "\" height=\"" +
         num(height) + "\" fill=\"#ffffff\"/>\n";
  add_text(svg, 8, 18, "font-size=\"14\"",
           "Consensus of " + std::to_string(consensus.nrun) +
               " runs: how many runs gave each residue its most frequent crosspeak");
  lay_out_legend(legend, width, [&](const LegendEntry& entry, int x, int y) {
    add_legend_entry(svg, entry, x, y);
  });
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (int k = 0; k < consensus.nspec; ++k) {
      std::string label = static_cast<std::size_t>(k) < set_labels.size()
                              ? set_labels[static_cast<std::size_t>(k)]
                              : "set " + std::to_string(k + 1);
      // Bold 12 px text at a generous 7.5 px a character, with room for the residue range.
      const std::size_t room =
          static_cast<std::size_t>(std::max(20, (width - kLeft - 130) * 2 / 15));
      if (label.size() > room) label = label.substr(0, room - 3) + "...";
      add_row(svg, consensus, blocks[b], static_cast<int>(b), k,
              top + static_cast<int>(b) * block_height + k * kRowHeight, min_freq, label);
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace xpassign
