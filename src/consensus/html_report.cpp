/*
 * Renders the consensus as one HTML page with inline styles and SVG drawings. residue_views first
 * condenses the consensus and the mapped peaks into one ResidueView per residue; the sections then
 * read those views by residue index and append their markup to a string. The sequence strip and
 * the plots link to the table rows through the ids r1, r2 and so on, which come from the index and
 * not from the residue's own number. The notes on the preparation are parsed from the text of
 * report.txt and carry the tolerance from which the plots take their matching window.
 */
#include "consensus/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "consensus/consensus_report.h"

namespace xpassign {

namespace {

constexpr int kSeqPerRow = 50;     // residues per row of the sequence strip
constexpr int kStripsPerRow = 25;  // residues per row of strip plots

// The shifts of the spin system a residue holds, by atom and offset ("CA", -1 for CA-1).
struct SpinShifts {
  std::map<std::pair<std::string, int>, std::vector<double>> values;
  // One atom may have several values, one from each peak that shows it. NAN stands for no value at
  // all; num() prints it as a dot and the strip plots leave the circle out.
  double mean(const std::string& atom, int offset) const {
    const auto it = values.find({atom, offset});
    if (it == values.end() || it->second.empty()) return NAN;
    double sum = 0;
    for (double v : it->second) sum += v;
    return sum / static_cast<double>(it->second.size());
  }
};

struct ResidueView {
  SpinShifts shifts;
  bool placed = false;
  bool strong = false;
  bool conflict = false;  // marked conflicting by some run, or its record shared with another
  double confidence = 0;
};

std::string fmt(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

std::string num(double v) {
  return std::isnan(v) ? "&middot;" : fmt("%.2f", v);
}

const ConsensusCell& cell_of(const Consensus& c, int i, int k) {
  // The cells lie residue by residue: with nspec 2, residue 3 and set 1, both counted from 0, are
  // at index 7.
  return c.cell[static_cast<std::size_t>(i * c.nspec + k)];
}

std::vector<ResidueView> residue_views(const Consensus& c, const Mapping& mapping,
                                       double min_freq) {
  // Sets count from 1 in the mapping and from 0 in the consensus, hence the k + 1 in the lookup
  // below.
  std::map<std::pair<int, int>, std::vector<const MappedPeak*>> of_record;
  for (const MappedPeak& p : mapping.peaks) of_record[{p.set, p.record}].push_back(&p);
  // Has to be complete before the first view is made: a record shared by residues 5 and 90 must
  // mark both of them.
  std::map<std::pair<int, int>, int> holders;  // (set, record) -> residues given it
  for (int i = 0; i < c.nres; ++i)
    for (int k = 0; k < c.nspec; ++k)
      if (cell_of(c, i, k).peak != 0) ++holders[{k, cell_of(c, i, k).peak}];
  std::vector<ResidueView> views(static_cast<std::size_t>(c.nres));
  for (int i = 0; i < c.nres; ++i) {
    ResidueView& v = views[static_cast<std::size_t>(i)];
    v.confidence = confidence(c, i);
    // Starts true so that a single set that is not strong can take it back; without sets there is
    // nothing to judge and it stays false.
    v.strong = c.nspec > 0;
    for (int k = 0; k < c.nspec; ++k) {
      const ConsensusCell& cell = cell_of(c, i, k);
      v.strong = v.strong && is_strong(c, i, k, min_freq);
      // Peak 0 stands for no record. A residue counts as placed when at least one set gives it a
      // record.
      if (cell.peak == 0) continue;
      v.placed = true;
      v.conflict = v.conflict || cell.conflicts > 0 || holders[{k, cell.peak}] > 1;
      const auto found = of_record.find({k + 1, cell.peak});
      if (found == of_record.end()) continue;
      for (const MappedPeak* p : found->second)
        for (const MappedAtom& atom : p->atoms) {
          const std::string& text = position_of(*p, atom);
          // "." is a position that was not given; atof would read it as 0 and drag the mean down.
          if (text != ".")
            v.shifts.values[{atom.name, atom.offset}].push_back(std::atof(text.c_str()));
        }
    }
  }
  return views;
}

// Green for runs that all agree, through yellow, to red for none.
std::string confidence_colour(double conf) {
  // The hue runs from 0, red, to 120, green, so a confidence of 0.5 gives 60, yellow. The clamp
  // keeps values outside 0 to 1 from reaching other hues.
  return "hsl(" + fmt("%.0f", 120 * std::clamp(conf, 0.0, 1.0)) + ",70%,45%)";
}

// The classes weak, none, conflict and flag are the ones residue_table writes, so a name has to
// change in both places.
const char* kStyle =
    "body{font-family:sans-serif;margin:1em 2em;color:#222}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.6em}"
    "pre{background:#f5f5f5;padding:.5em;white-space:pre-wrap}"
    "table{border-collapse:collapse;font-size:.85em}"
    "td,th{border:1px solid #ccc;padding:1px 5px;text-align:right}"
    "th{background:#eee}tr.weak td{background:#fff4e0}tr.none td{color:#999}"
    "tr.conflict td.flag{color:#c00;font-weight:bold}"
    "svg{display:block;margin:.4em 0}.legend span{margin-right:1.5em}";

// Lines of text for a <pre> block, each escaped on its own so the line ends stay.
std::string pre_text(const std::string& text) {
  std::string out;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    // A last line without a line end is taken up to the end of the text and gets one in the
    // output.
    if (end == std::string::npos) end = text.size();
    out += xml_escape(text.substr(begin, end - begin)) + "\n";
    begin = end + 1;
  }
  return out;
}

// A <pre> block of the first `shown` lines, the rest in a block that opens on a click.
std::string folded(const std::string& text, int shown) {
  // cut moves past one line end per round and so lands on the start of the first hidden line. With
  // 12 lines shown, a text of 15 full lines folds away "3 more"; a text that ends within the first
  // 12 is returned whole.
  std::size_t cut = 0;
  for (int n = 0; n < shown && cut != std::string::npos; ++n) {
    cut = text.find('\n', cut);
    if (cut != std::string::npos) ++cut;
  }
  if (cut == std::string::npos || cut >= text.size()) return "<pre>" + pre_text(text) + "</pre>\n";
  const std::string rest = text.substr(cut);
  const auto more = std::count(rest.begin(), rest.end(), '\n');
  return "<pre>" + pre_text(text.substr(0, cut)) + "</pre>\n<details><summary>" +
         std::to_string(more) + " more</summary><pre>" + pre_text(rest) + "</pre></details>\n";
}

std::string head_section(const Consensus& c, const std::vector<ResidueView>& views,
                         const PrepareNotes& notes) {
  int placed = 0, strong = 0, conflicts = 0;
  double sum = 0;
  for (const ResidueView& v : views) {
    // The flags add up as 0 or 1. Confidence is summed over placed residues only, so two of them
    // with 0.9 and 0.7 give 80% however many are unassigned.
    placed += v.placed;
    strong += v.strong;
    conflicts += v.conflict;
    if (v.placed) sum += v.confidence;
  }
  std::string h = "<h1>Assignment report</h1>\n<p>" + std::to_string(c.nres) + " residues; " +
                  std::to_string(placed) + " hold a spin system in the consensus of " +
                  std::to_string(c.nrun) + " runs, " + std::to_string(strong) + " strong, " +
                  std::to_string(conflicts) + " with a conflict; expected right: about " +
                  fmt("%.0f", placed > 0 ? 100 * sum / placed : 0) +
                  "% of the assigned residues (their mean confidence).</p>\n";
  h += "<h2>Preparation</h2>\n<p>Tolerances used:</p>\n<pre>" +
       pre_text(notes.tolerances.empty() ? "(not known)\n" : notes.tolerances) + "</pre>\n";
  h += "<p>Warnings:</p>\n" + folded(notes.warnings.empty() ? "none\n" : notes.warnings, 12);
  if (!notes.listings.empty())
    h +=
        "<p>Also listed in prepared/report.txt:</p>\n<pre>" + pre_text(notes.listings) + "</pre>\n";
  return h;
}

// The page's residues by bin of confidence, beside what such bins held on simulated lists the
// confidence was not fitted on: a reader sees what a value means before trusting it.
std::string calibration_section(const Consensus& c, const std::vector<ResidueView>& views) {
  std::string s =
      "<h2>Confidence</h2>\n<p>A residue's confidence is the share of residues like it that hold "
      "their own spin system, from how many of the " +
      std::to_string(c.nrun) +
      " runs agree, how well its links fit, the refinement's margin and the stretch it sits in. "
      "Strong: a confidence of at least " +
      fmt("%.2f", kStrongConfidence) +
      ", two links or more, no tie of the refinement and, with CB, found by at least " +
      fmt("%.0f", 100 * kDecidedRawAgreeWithCb) +
      "% of the runs before it. "
      "Measured on simulated lists the model was not fitted on:</p>\n<table>\n<tr><th>confidence"
      "</th><th>residues here</th><th>of them expected right</th><th>simulated residues</th>"
      "<th>their mean confidence</th><th>right</th></tr>\n";
  for (const CalibrationBin& bin : held_out_calibration()) {
    // A bin holds its lower border but not its upper one, so that neighbouring bins do not count a
    // residue twice. The last bin takes its upper border too, or a confidence of exactly 1 would
    // be left out.
    const bool last = bin.high >= 1;
    int here = 0;
    double expected = 0;
    for (const ResidueView& v : views) {
      if (!v.placed || v.confidence < bin.low || (v.confidence >= bin.high && !last)) continue;
      ++here;
      // The sum of the confidences is the number expected right: residues with 0.8 and 0.9 add
      // 1.7.
      expected += v.confidence;
    }
    s += "<tr><td>" + fmt("%.2f", bin.low) + "&#8211;" + fmt("%.2f", bin.high) + "</td><td>" +
         std::to_string(here) + "</td><td>" + fmt("%.1f", expected) + "</td><td>" +
         std::to_string(bin.residues) + "</td><td>" + fmt("%.2f", bin.mean) + "</td><td>" +
         fmt("%.0f", 100 * bin.right) + "%</td></tr>\n";
  }
  return s + "</table>\n";
}

// A residue's code as the page shows it: a result file's code may be any byte.
std::string code_text(const Consensus& c, int i) {
  return xml_escape(std::string(1, c.code[static_cast<std::size_t>(i)]));
}

// One cell per residue, coloured by confidence; grey and crossed when unassigned, a red frame
// and a dot when in conflict. Each cell links to the residue's row.
std::string sequence_strip(const Consensus& c, const std::vector<ResidueView>& views) {
  // Rounds up, so 120 residues take (120 + 49) / 50 = 3 rows.
  const int rows = (c.nres + kSeqPerRow - 1) / kSeqPerRow;
  const int w = 18, h = 24, top = 14;
  std::string s =
      "<h2>Sequence</h2>\n<p class=\"legend\"><span>colour: confidence, the share of "
      "such residues that is right (green: all, red: none)</span><span>grey &#215;: "
      "unassigned</span><span>red "
      "frame: conflict</span></p>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kSeqPerRow * w + 40) +
       "\" height=\"" + std::to_string(rows * (h + top) + 4) + "\" font-size=\"11\">\n";
  for (int i = 0; i < c.nres; ++i) {
    const ResidueView& v = views[static_cast<std::size_t>(i)];
    // Index 52 is the third cell of the second row: x = 36 + 2 * 18 = 72 and y = 14 + 38 = 52. The
    // space on the left holds the number of the row's first residue.
    const int x = 36 + (i % kSeqPerRow) * w, y = top + (i / kSeqPerRow) * (h + top);
    const std::string id = std::to_string(c.number[static_cast<std::size_t>(i)]);
    if (i % kSeqPerRow == 0)
      s += "<text x=\"0\" y=\"" + std::to_string(y + 16) + "\">" + id + "</text>\n";
    // The link uses the index plus 1, as the row ids of residue_table do. In a conflict the stroke
    // text closes its own attribute and opens stroke-width, which the quote after it then closes.
    s += "<a href=\"#r" + std::to_string(i + 1) + "\"><rect x=\"" + std::to_string(x) + "\" y=\"" +
         std::to_string(y) + "\" width=\"" + std::to_string(w - 2) + "\" height=\"" +
         std::to_string(h) + "\" fill=\"" +
         (v.placed ? confidence_colour(v.confidence) : std::string("#ccc")) + "\" stroke=\"" +
         (v.conflict ? "#d00\" stroke-width=\"2.5" : "none") + "\"><title>" + code_text(c, i) + id +
         ": " + (v.placed ? "confidence " + fmt("%.2f", v.confidence) : std::string("unassigned")) +
         (v.conflict ? ", conflict" : "") + "</title></rect>";
    s += "<text x=\"" + std::to_string(x + 4) + "\" y=\"" + std::to_string(y + 16) + "\">" +
         (v.placed ? code_text(c, i) : "&#215;") + "</text></a>\n";
  }
  return s + "</svg>\n";
}

struct Panel {
  double top_ppm, bottom_ppm;  // the axis runs downwards, as spectroscopists draw strips
  int height;
  std::vector<std::string> atoms;  // carbons shown
};

double y_of(const Panel& p, double ppm, int y0) {
  // Linear from top_ppm at y0 to bottom_ppm at y0 + height. In a panel of 10 to 75 ppm and 260
  // units, one ppm takes 4 units and 55 ppm lies 180 below y0.
  return y0 + (ppm - p.top_ppm) / (p.bottom_ppm - p.top_ppm) * p.height;
}

// One row of strips: per residue its own carbons (filled) and those of the residue before
// (open); the window around the own carbons of the residue to the left, and a line from each
// carbon of the residue before to it: green when the two lie within the window, red when not.
std::string strip_row(const Consensus& c, const std::vector<ResidueView>& views, int first,
                      const Panel& p, double window) {
  const int last = std::min(c.nres, first + kStripsPerRow);
  const int sw = 40, left = 40, y0 = 18;
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                  std::to_string(left + (last - first) * sw + 4) + "\" height=\"" +
                  std::to_string(p.height + y0 + 6) + "\" font-size=\"10\">\n";
  // Labels stand at the multiples of 10 within the panel: one that starts at 168 gets its first
  // label at 170.
  for (double ppm = std::ceil(p.top_ppm / 10) * 10; ppm <= p.bottom_ppm; ppm += 10)
    s += "<text x=\"2\" y=\"" + fmt("%.1f", y_of(p, ppm, y0) + 3) + "\">" + fmt("%.0f", ppm) +
         "</text>\n";
  for (int i = first; i < last; ++i) {
    const ResidueView& v = views[static_cast<std::size_t>(i)];
    const int x = left + (i - first) * sw;
    s += "<a href=\"#r" + std::to_string(i + 1) + "\"><text x=\"" + std::to_string(x + 6) +
         "\" y=\"11\">" + code_text(c, i) + std::to_string(c.number[static_cast<std::size_t>(i)]) +
         "</text></a>\n";
    s += "<rect x=\"" + std::to_string(x + 2) + "\" y=\"" + std::to_string(y0) + "\" width=\"" +
         std::to_string(sw - 4) + "\" height=\"" + std::to_string(p.height) + "\" fill=\"" +
         (v.placed ? "#fafafa" : "#e4e4e4") + "\" stroke=\"" + (v.conflict ? "#d00" : "#bbb") +
         "\"/>\n";
    const ResidueView* before = i > 0 ? &views[static_cast<std::size_t>(i - 1)] : nullptr;
    for (const std::string& atom : p.atoms) {
      const double own = v.shifts.mean(atom, 0), prev = v.shifts.mean(atom, -1);
      if (!std::isnan(own)) {
        // band is half the height of the bar, the window turned from ppm into drawing units: 0.5
        // ppm at 4 units per ppm gives 2. The bar is at least 1 unit high so that a narrow window
        // still shows, and it is drawn before the circle to lie under it.
        const double y = y_of(p, own, y0), band = window / (p.bottom_ppm - p.top_ppm) * p.height;
        s += "<rect x=\"" + std::to_string(x + 2) + "\" y=\"" + fmt("%.1f", y - band) +
             "\" width=\"" + std::to_string(sw - 4) + "\" height=\"" +
             fmt("%.1f", std::max(2 * band, 1.0)) + "\" fill=\"#9cf\" opacity=\"0.35\"/>\n";
        s += "<circle cx=\"" + std::to_string(x + 26) + "\" cy=\"" + fmt("%.1f", y) +
             "\" r=\"3.5\" fill=\"" + (atom == "CB" ? "#c33" : "#000") + "\"><title>" + atom + " " +
             fmt("%.3f", own) + "</title></circle>\n";
      }
      // Tested only after the own carbon is drawn, since a residue may have that one without the
      // other.
      if (std::isnan(prev)) continue;
      const double y = y_of(p, prev, y0);
      const double match = before != nullptr ? before->shifts.mean(atom, 0) : NAN;
      // At the start of a row the strip of the residue before is at the end of the row above, so
      // no line is drawn even when its shift is known.
      if (!std::isnan(match) && i > first) {
        const bool holds = std::fabs(match - prev) <= window;
        // The line joins the centres of two circles: the filled one, 26 units into the strip on
        // the left, and the open one, 12 units into this strip.
        s += "<line x1=\"" + std::to_string(x - sw + 26) + "\" y1=\"" +
             fmt("%.1f", y_of(p, match, y0)) + "\" x2=\"" + std::to_string(x + 12) + "\" y2=\"" +
             fmt("%.1f", y) + "\" stroke=\"" + (holds ? "#2a2" : "#e00") + "\" stroke-width=\"" +
             (holds ? "1" : "2") + "\"/>\n";
      }
      s += "<circle cx=\"" + std::to_string(x + 12) + "\" cy=\"" + fmt("%.1f", y) +
           "\" r=\"3.5\" fill=\"white\" stroke=\"" + (atom == "CB" ? "#c33" : "#000") +
           "\"><title>" + atom + "-1 " + fmt("%.3f", prev) + "</title></circle>\n";
    }
  }
  return s + "</svg>\n";
}

std::string strip_plots(const Consensus& c, const std::vector<ResidueView>& views, double tol) {
  // A link compares two positions, and the difference of two values with an error of tol each
  // spreads by tol times the root of 2: 0.4 gives 0.566.
  const double window = tol * std::sqrt(2.0);
  // The carbonyl panel is drawn only when at least one residue has a C shift, its own or that of
  // the residue before.
  bool carbonyl = false;
  for (const ResidueView& v : views)
    carbonyl =
        carbonyl || !std::isnan(v.shifts.mean("C", 0)) || !std::isnan(v.shifts.mean("C", -1));
  std::string s =
      "<h2>Strips</h2>\n<p class=\"legend\"><span>filled: the residue's own carbons (black CA, "
      "red CB)</span><span>open: the carbons of the residue before, as its spin system shows "
      "them</span><span>blue band: the matching window, &#177;" +
      fmt("%.3f", window) +
      " ppm</span><span>line to the strip on the left: green when the link holds, red when "
      "not</span></p>\n";
  // The two panels have their own scales, 4 units per ppm here and 7.5 in the carbonyl panel, so
  // slopes cannot be compared between them.
  const Panel aliphatic{10, 75, 260, {"CA", "CB"}};
  const Panel carbonyl_panel{168, 184, 120, {"C"}};
  for (int first = 0; first < c.nres; first += kStripsPerRow) {
    s += strip_row(c, views, first, aliphatic, window);
    if (carbonyl) s += strip_row(c, views, first, carbonyl_panel, window);
  }
  return s;
}

std::string residue_table(const Consensus& c, const std::vector<ResidueView>& views) {
  std::string s = "<h2>Residues</h2>\n<table>\n<tr><th>residue</th>";
  // These headings and the pairs of atom and offset in the loop below have to keep the same order.
  for (const char* a : {"H", "N", "CA", "CB", "C", "CA-1", "CB-1", "C-1"})
    s += std::string("<th>") + a + "</th>";
  for (int k = 0; k < c.nspec; ++k)
    s += "<th>set " + std::to_string(k + 1) + ": record (runs)</th><th>second best</th>";
  s += "<th>confidence</th><th>conflicts</th></tr>\n";
  for (int i = 0; i < c.nres; ++i) {
    const ResidueView& v = views[static_cast<std::size_t>(i)];
    // The first match wins: an unassigned residue is "none" whatever else holds, and one in
    // conflict is not shown as weak.
    const char* cls = !v.placed ? "none" : v.conflict ? "conflict" : v.strong ? "" : "weak";
    s += "<tr id=\"r" + std::to_string(i + 1) + "\" class=\"" + cls + "\"><td>" + code_text(c, i) +
         std::to_string(c.number[static_cast<std::size_t>(i)]) + "</td>";
    for (const auto& [atom, offset] : std::vector<std::pair<std::string, int>>{
             {"H", 0}, {"N", 0}, {"CA", 0}, {"CB", 0}, {"C", 0}, {"CA", -1}, {"CB", -1}, {"C", -1}})
      s += "<td>" + num(v.shifts.mean(atom, offset)) + "</td>";
    int conflicts = 0;
    for (int k = 0; k < c.nspec; ++k) {
      const ConsensusCell& cell = cell_of(c, i, k);
      // Laid out like the cells. A count of 0 means that there is no runner-up and shows a dot;
      // peak 0 with a count of 3 shows as "none (3)".
      const RunnerUp& second = c.second[static_cast<std::size_t>(i * c.nspec + k)];
      conflicts += cell.conflicts;
      s += "<td>" + (cell.peak != 0 ? std::to_string(cell.peak) : std::string("none")) + " (" +
           std::to_string(cell.count) + ")</td><td>" +
           (second.count > 0 ? (second.peak != 0 ? std::to_string(second.peak) : "none") +
                                   std::string(" (") + std::to_string(second.count) + ")"
                             : std::string("&middot;")) +
           "</td>";
    }
    // A conflict whose counts add up to 0 comes from a record that another residue holds too, the
    // other reason residue_views has for the mark, and is shown as "0 (shared)".
    s += "<td>" + fmt("%.2f", v.confidence) + "</td><td class=\"flag\">" +
         (v.conflict ? std::to_string(conflicts) + (conflicts == 0 ? " (shared)" : "")
                     : std::string("0")) +
         "</td></tr>\n";
  }
  return s + "</table>\n";
}

// The indented lines after the line beginning with `title`, up to the first that is not.
std::string block_after(const std::string& text, const std::string& title) {
  const std::size_t at = text.find("\n" + title);
  if (at == std::string::npos) return "";
  std::string block;
  std::size_t begin = text.find('\n', at + 1);
  // begin stands on a line end, and the line after it is taken while it starts with two spaces. An
  // empty line, a new title or the end of the text stops the loop.
  while (begin != std::string::npos && text.compare(begin + 1, 2, "  ") == 0) {
    const std::size_t end = text.find('\n', begin + 1);
    block += text.substr(begin + 1, (end == std::string::npos ? text.size() : end) - begin - 1);
    block += "\n";
    begin = end;
  }
  return block;
}

// The titles of the report's listings after the recommended run ("peaks near no root (38):"),
// the warnings' left out.
std::string listing_titles(const std::string& text) {
  std::string titles;
  const std::size_t run = text.find("\nrecommended run");
  // Starts at the first empty line after the recommended run. Without such a run or such a line
  // begin is npos, the loop is not entered and no title is returned.
  std::size_t begin = run == std::string::npos ? run : text.find("\n\n", run);
  while (begin != std::string::npos && begin + 1 < text.size()) {
    const std::size_t end = text.find('\n', begin + 1);
    const std::string line =
        text.substr(begin + 1, (end == std::string::npos ? text.size() : end) - begin - 1);
    // Indented lines are skipped, so a listing adds its title but not its entries.
    if (!line.empty() && line[0] != ' ' && !line.starts_with("warnings")) titles += line + "\n";
    begin = end;
  }
  return titles;
}

}  // namespace

PrepareNotes read_prepare_notes(const std::string& prepared_dir) {
  std::ifstream in(prepared_dir + "/report.txt", std::ios::binary);
  std::ostringstream text;
  // When the file cannot be opened nothing is copied, and the notes come from an empty text; the
  // page then shows "(not known)" for the tolerances and "none" for the warnings.
  text << in.rdbuf();
  return prepare_notes_from_text(text.str());
}

PrepareNotes prepare_notes_from_text(const std::string& report_text) {
  // block_after and listing_titles look for a line end before a title, so this one lets them find
  // a title on the very first line.
  const std::string report = "\n" + report_text;
  PrepareNotes notes;
  notes.tolerances = block_after(report, "tolerances:");
  notes.warnings = block_after(report, "warnings (");
  notes.listings = listing_titles(report);
  const std::size_t c = notes.tolerances.find("  C ");
  if (c != std::string::npos) {
    // The number starts 4 characters on, right after the text searched for: "  C 0.2" gives 0.2.
    // atof gives 0 for text that is no number, and the test then leaves carbon_tolerance as it
    // was.
    const double value = std::atof(notes.tolerances.c_str() + c + 4);
    if (value > 0 && value < 10) notes.carbon_tolerance = value;
  }
  return notes;
}

std::string html_report(const Consensus& consensus, const Mapping& mapping, double min_freq,
                        const PrepareNotes& notes) {
  // Made once for all the sections, which index views and consensus with the same i; both
  // therefore have to come from the same consensus.
  const std::vector<ResidueView> views = residue_views(consensus, mapping, min_freq);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>Assignment report</title>\n<style>" +
         std::string(kStyle) + "</style>\n</head>\n<body>\n" +
         head_section(consensus, views, notes) + calibration_section(consensus, views) +
         sequence_strip(consensus, views) + strip_plots(consensus, views, notes.carbon_tolerance) +
         residue_table(consensus, views) + "</body>\n</html>\n";
}

}  // namespace xpassign
