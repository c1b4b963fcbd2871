/*
 * Turns each source peak list into the text of one Sparky list, returned as pairs of file name and
 * content; nothing is written to disk here. For each source a first pass builds the assignment
 * labels and finds the widest, because the header and the rows are padded to that width. A second
 * pass writes the rows, using the same dimension order so that labels and positions stay in step.
 */
#include "consensus/sparky_export.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "consensus/export_common.h"

namespace xpassign {

using namespace exporting;

namespace {

// The columns of a Sparky list: a Sparky source's own order; for a list from a NEF or NMR-STAR
// file the 1H dimension moves last, where Sparky spectra have the directly observed dimension.
std::vector<std::size_t> sparky_order(const SourceList& s) {
  std::vector<std::size_t> order;
  for (std::size_t d = 0; d < s.list.nucleus.size(); ++d) order.push_back(d);
  // A list with nuclei H, N gives the order 1, 0, so w1 shows N and w2 shows H; the stable
  // partition keeps the other dimensions in their relative order.
  if (s.name != ".") {
    std::stable_partition(order.begin(), order.end(),
                          [&](std::size_t d) { return s.list.nucleus[d] != peaks::Nucleus::H; });
  }
  return order;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> sparky_texts(
    const Mapping& mapping, const ExportPlan& plan, const std::vector<SourceList>& sources) {
  std::vector<std::pair<std::string, std::string>> out;
  std::set<std::string> used;
  for (const SourceList& s : sources) {
    const std::size_t ndim = s.list.nucleus.size();
    const std::vector<std::size_t> order = sparky_order(s);
    bool heights = false;
    for (const peaks::Peak& p : s.list.peaks) heights = heights || !std::isnan(p.height);
    std::vector<std::string> labels;
    std::size_t widest = 10;
    for (const peaks::Peak& p : s.list.peaks) {
      std::string label;
      for (std::size_t d = 0; d < ndim; ++d) {
        const DimensionAtom* dim = assignment_of(plan, s, p.row, s.list.nucleus[order[d]]);
        // A dimension without an assignment keeps the question mark, so a wholly unassigned peak
        // in two dimensions is labelled ?-?.
        std::string part = "?";
        if (dim != nullptr) {
          const MappedResidue& r = mapping.residues[static_cast<std::size_t>(dim->residue)];
          part = std::string(1, r.code) + r.sequence_code + dim->atom;
        }
        if (d > 0) label += '-';
        label += part;
      }
      widest = std::max(widest, label.size());
      labels.push_back(label);
    }
    auto pad = [](const std::string& text, std::size_t width) {
      return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
    };
    std::string text = pad("Assignment", widest + 2);
    for (std::size_t d = 1; d <= ndim; ++d)
      text.append(" ").append(pad(std::string(1, 'w').append(std::to_string(d)), 10));
    // These 14 characters match the space and the 13-wide field of the rows.
    if (heights) text += "   Data Height";
    text += "\n\n";
    for (std::size_t j = 0; j < s.list.peaks.size(); ++j) {
      const peaks::Peak& p = s.list.peaks[j];
      text += pad(labels[j], widest + 2);
      for (std::size_t d = 0; d < ndim; ++d) {
        text.append(" ").append(pad(p.position_text[order[d]], 10));
      }
      if (heights) {
        // One height in the list is enough for the column, so peaks without one show 0.
        text.append(" ").append(pad(std::isnan(p.height) ? "0" : number_text(p.height), 13));
      }
      text += "\n";
    }
    out.emplace_back(unique_name(used, s.experiment.empty() ? "peaks" : s.experiment) + ".list",
                     std::move(text));
  }
  return out;
}

}  // namespace xpassign
