/*
 * Reads the peak lists behind a mapping again and stops the export when a mapped peak does not
 * match its source. load_sources reads each source once, then indexes the peaks of the lists by
 * row, then checks the mapped peaks against that index. The order matters, because the index holds
 * pointers into the finished vector of lists.
 */
#include "consensus/export_sources.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "consensus/export_common.h"
#include "io/fatal.h"
#include "peaklists/experiment.h"
#include "peaklists/load_file.h"
#include "peaklists/nef_reader.h"
#include "peaklists/nmrstar_reader.h"
#include "peaklists/reader_text.h"
#include "peaklists/sparky_reader.h"
#include "peaklists/table_reader.h"

namespace xpassign {

using namespace exporting;

namespace fs = std::filesystem;
using peaks::StarFrame;

namespace {

bool ends_with_nocase(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         peaks::equal_nocase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

// A source path of the mapping stays inside the prepared folder.
void check_inside(const MappedPeak& peak, const Mapping& mapping) {
  const fs::path path(peak.source);
  bool ok = !path.is_absolute();
  // The check looks at the parts of the path and not at the disk: "a/../b" is refused although it
  // leads back inside, while "a..b" passes as an ordinary name.
  for (const fs::path& part : path) ok = ok && part != "..";
  if (!ok) {
    fail_export(mapping.file + " line " + std::to_string(peak.line) + ": the source " +
                peaks::shown(peak.source) + " is not inside the prepared folder");
  }
}

std::vector<SourceList> read_source(const std::string& prepared, const std::string& source,
                                    const std::string& experiment) {
  const std::string path = prepared + "/" + source;
  std::vector<SourceList> out;
  try {
    const std::string text = peaks::load_file(path);
    if (ends_with_nocase(source, ".nef") || ends_with_nocase(source, ".str")) {
      const peaks::StarFile star = peaks::parse_star(text, path);
      const bool nef = ends_with_nocase(source, ".nef");
      const peaks::PeakFile file =
          nef ? peaks::read_nef(star, path) : peaks::read_nmrstar(star, path);
      for (const peaks::PeakList& list : file.lists) {
        SourceList s{source, list.name, list, std::nullopt, experiment, std::nullopt};
        if (nef) {
          for (const peaks::StarBlock& block : star.blocks) {
            for (const StarFrame& frame : block.frames) {
              // The frame is found again by the list's name, in whichever block it stands. The
              // molecular system has a fixed name and is copied into each list of the file.
              if (frame.name == list.name) s.nef_frame = frame;
              if (frame.name == "nef_molecular_system") s.molecular_system = frame;
            }
          }
        }
        // The experiment that the file gives goes before the mapping's, which stays only when the
        // file's is Unknown.
        if (list.experiment != peaks::Experiment::Unknown)
          s.experiment = peaks::option_name(list.experiment);
        out.push_back(std::move(s));
      }
    } else {
      // Such a file holds one list, which goes by the name ".", and its reader is told the
      // experiment that the mapping names.
      const peaks::Experiment e = peaks::experiment_from_option(experiment);
      peaks::PeakList list = peaks::is_sparky_list(text) ? peaks::read_sparky(text, path, e)
                                                         : peaks::read_table(text, path, e);
      out.push_back({source, ".", std::move(list), std::nullopt, experiment, std::nullopt});
    }
  } catch (const FatalError& error) {
    fail_export(error.file +
                (error.line_number > 0 ? " line " + std::to_string(error.line_number) : "") + ": " +
                error.what());
  }
  return out;
}

// A position of an aliased dimension that prepare unfolded: the listed one plus whole widths.
bool unfolded(const peaks::Peak& peak, const peaks::PeakList& list, std::size_t d,
              const std::string& text) {
  const double width = d < list.aliased_width.size() ? list.aliased_width[d] : 0.0;
  double v = 0.0;
  if (!(width > 0.0) || !peaks::parse_number(text, v)) return false;
  // With a listed position of 110 and a width of 20, the text 130 gives k = 1 and passes, while
  // 130.3 also gives k = 1 but lies 0.3 off and fails. k = 0 is refused, since a position that was
  // not moved has to match the list's own text in check_peak.
  const double k = std::round((v - peak.position[d]) / width);
  return k != 0.0 && std::fabs(v - (peak.position[d] + k * width)) <= 1e-3;
}

// Every peak of a list by its row, made once, so that a mapping of many rows is checked in time
// linear in its size.
using RowIndex = std::map<int, const peaks::Peak*>;

void check_peak(const MappedPeak& peak, const SourceList& source, const RowIndex& rows,
                const Mapping& mapping) {
  const std::string where = mapping.file + " line " + std::to_string(peak.line) + ": peak " +
                            peaks::shown(peak.peak_id) + " of " + peak.source +
                            (peak.list == "." ? "" : " list " + peak.list);
  const auto at = rows.find(peak.row);
  const peaks::Peak* found = at == rows.end() ? nullptr : at->second;
  if (found == nullptr)
    fail_export(where + ": the list has no peak at row " + std::to_string(peak.row));
  // The row finds the peak and the id has to confirm it, so a list whose rows have shifted since
  // the mapping was made fails here.
  if (found->id != peak.peak_id) {
    fail_export(where + ": row " + std::to_string(peak.row) + " of the list is peak " +
                peaks::shown(found->id));
  }
  const std::pair<const std::string*, peaks::Nucleus> dims[] = {
      {&peak.h, peaks::Nucleus::H}, {&peak.n, peaks::Nucleus::N}, {&peak.c, peaks::Nucleus::C}};
  for (const auto& [text, nucleus] : dims) {
    if (*text == ".") continue;
    const int d = dimension_of(source.list, nucleus);
    // Positions are compared as text, so "8.10" does not match "8.1"; only a dimension with an
    // aliased width can pass by number. d is tested first because the casts need an index that is
    // not negative.
    if (d < 0 || (found->position_text[static_cast<std::size_t>(d)] != *text &&
                  !unfolded(*found, source.list, static_cast<std::size_t>(d), *text))) {
      fail_export(
          where + ": the " + peaks::nucleus_name(nucleus) + " position " + *text +
          (d < 0 ? " has no dimension in the list"
                 : " is " + found->position_text[static_cast<std::size_t>(d)] + " in the list"));
    }
  }
}

}  // namespace

// The dimension of a list that holds a nucleus (the first such), or -1.
int dimension_of(const peaks::PeakList& list, peaks::Nucleus nucleus) {
  for (std::size_t d = 0; d < list.nucleus.size(); ++d) {
    if (list.nucleus[d] == nucleus) return static_cast<int>(d);
  }
  return -1;
}

std::vector<SourceList> load_sources(const std::string& prepared, const Mapping& mapping) {
  std::vector<SourceList> out;
  std::set<std::string> read;
  for (const MappedPeak& peak : mapping.peaks) {
    check_inside(peak, mapping);
    // A source is read at its first mention, with the experiment of that peak; later peaks of the
    // same source do not change it.
    if (read.insert(peak.source).second) {
      for (SourceList& s : read_source(prepared, peak.source, peak.experiment))
        out.push_back(std::move(s));
    }
  }
  std::map<std::pair<std::string, std::string>, std::pair<const SourceList*, RowIndex>> lists;
  for (const SourceList& s : out) {
    // Built only now, since push_back above could move the lists and leave these pointers
    // dangling. emplace keeps the first peak when two have the same row.
    RowIndex& rows = lists[{s.source, s.name}].second;
    lists[{s.source, s.name}].first = &s;
    for (const peaks::Peak& p : s.list.peaks) rows.emplace(p.row, &p);
  }
  for (const MappedPeak& peak : mapping.peaks) {
    const auto list = lists.find({peak.source, peak.list});
    if (list == lists.end()) {
      fail_export(mapping.file + " line " + std::to_string(peak.line) + ": " + peak.source +
                  " has no list " + peaks::shown(peak.list));
    }
    check_peak(peak, *list->second.first, list->second.second, mapping);
  }
  return out;
}

}  // namespace xpassign
