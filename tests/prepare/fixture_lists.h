// Small peak lists made in code for the grouping and layout tests.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "peaklists/peak_list.h"

namespace xpassign::prepare::testing {

// Turns rows of H, N and C positions into a PeakList as if read from a table, taking row numbers
// and ids from the order given.
struct Row {
  double h, n, c, height;  // c is ignored for an HSQC
};

inline peaks::PeakList make_list(peaks::Experiment e, const std::vector<Row>& rows) {
  using peaks::Nucleus;
  peaks::PeakList list;
  list.experiment = e;
  list.file = list.name = "list" + std::to_string(static_cast<int>(e));
  const bool hsqc = e == peaks::Experiment::Hsqc;
  list.nucleus = hsqc ? std::vector<Nucleus>{Nucleus::H, Nucleus::N}
                      : std::vector<Nucleus>{Nucleus::H, Nucleus::N, Nucleus::C};
  for (const Row& r : rows) {
    peaks::Peak p;
    p.row = static_cast<int>(list.peaks.size()) + 1;
    p.id = std::to_string(p.row);
    p.line = p.row + 1;
    p.position = {r.h, r.n};
    if (!hsqc) p.position.push_back(r.c);
    // Texts are rounded to three decimals, 105 giving "105.000", while position keeps the full
    // value.
    for (double v : p.position) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", v);
      p.position_text.push_back(text);
    }
    p.height = r.height;
    p.assignment.resize(p.position.size());
    list.peaks.push_back(p);
  }
  return list;
}

}  // namespace xpassign::prepare::testing
