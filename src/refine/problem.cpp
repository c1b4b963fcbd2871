#include "refine/problem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "consensus/mapping.h"
#include "input/connection_reader.h"
#include "input/crosspeak_reader.h"
#include "input/sequence_reader.h"
#include "io/channel.h"
#include "io/fatal.h"
#include "model/candidates.h"
#include "prepare/residue_types.h"

namespace xpassign::refine {

namespace {

// The core's readers stop with the core's line; the refinement names the file and goes on with
// its own failure.
template <typename Read>
auto read_file(const std::string& path, Read read) {
  try {
    InputChannel file = open_input(path);
    InputCloser closer{file};
    return read(file);
  } catch (const FatalError& error) {
    throw failure(path + ": " + (error.reason.empty() ? error.line : error.reason));
  }
}

int type_row(char code) {
  const auto& table = prepare::type_shifts();
  for (std::size_t t = 0; t < table.size(); ++t)
    if (table[t].code == code) return static_cast<int>(t);
  return -1;
}

// The links of the connection rows, each once: a row and its mirror image name the same link.
std::vector<Link> links_of(const ConnectionTable& table) {
  std::vector<Link> links;
  for (const ConnectionRow& row : table.rows) {
    Link link;
    link.own_col = row.offset == -1 ? row.col_b : row.col_a;
    link.prev_col = row.offset == -1 ? row.col_a : row.col_b;
    const bool seen = std::any_of(links.begin(), links.end(), [&](const Link& l) {
      return l.own_col == link.own_col && l.prev_col == link.prev_col;
    });
    if (!seen) links.push_back(link);
  }
  return links;
}

}  // namespace

std::string unrefinable_reason(const Model& model) {
  if (model.nspec != 1)
    return "the folder holds " + std::to_string(model.nspec) +
           " data sets; the refinement reads whole spin systems in one data set (the default "
           "layout)";
  for (const ConnectionRow& row : model.connections.rows)
    if (row.set_a != 1 || row.set_b != 1 || (row.offset != 1 && row.offset != -1))
      return "a connection row links other than a record's own columns to the residue before or "
             "after";
  if (model.connections.rows.empty()) return "the connection table has no rows";
  return "";
}

Model load_model(const FolderFiles& files) {
  Model model;
  model.sequence =
      read_file(files.sequence, [](InputChannel& in) { return read_sequence_file(in); });
  model.nres = static_cast<std::int32_t>(model.sequence.size());
  model.nspec = static_cast<std::int32_t>(files.sets.size());
  for (const std::string& set : files.sets) {
    model.crosspeak_file.push_back(set);
    model.spectrum.push_back(
        read_file(set, [](InputChannel& in) { return read_crosspeak_file(in); }));
  }
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    build_candidate_lists(model, s);
    SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
    for (const PreAssigned& pre : find_pre_assigned(model, s))
      mark_pre_assigned(sp, model.nres, pre.r, pre.p);
  }
  model.connections = read_file(files.connections,
                                [&](InputChannel& in) { return read_connection_file(in, model); });
  return model;
}

namespace {

// Each record's values at the two ends of every link, NaN where it has none.
void take_link_values(Problem& p) {
  const SpectrumRecord& sp = p.model.spectrum[0];
  const std::size_t nlink = p.links.size();
  p.own.assign(static_cast<std::size_t>(p.nrec) * nlink, NAN);
  p.prev.assign(p.own.size(), NAN);
  for (std::int32_t k = 1; k <= p.nrec; ++k)
    for (std::size_t l = 0; l < nlink; ++l) {
      const std::size_t at = static_cast<std::size_t>(k - 1) * nlink + l;
      const float own = peak_value(sp, k, p.links[l].own_col);
      const float prev = peak_value(sp, k, p.links[l].prev_col);
      if (value_present(own)) p.own[at] = own;
      if (value_present(prev)) p.prev[at] = prev;
    }
}

// Each record's amide N, and its scatter, where the data set has an N column.
void take_amide_n(Problem& p, const std::vector<int>& carbon_of_column) {
  const SpectrumRecord& sp = p.model.spectrum[0];
  const std::int32_t nshift = sp.nshift;
  p.amide_n.assign(static_cast<std::size_t>(p.nrec), NAN);
  const auto n_at = std::find(carbon_of_column.begin(), carbon_of_column.end(), kAmideN);
  if (n_at != carbon_of_column.end()) {
    const int col = static_cast<int>(n_at - carbon_of_column.begin()) + 1;
    for (std::int32_t k = 1; k <= p.nrec; ++k) {
      const float n = peak_value(sp, k, col);
      if (value_present(n)) p.amide_n[static_cast<std::size_t>(k - 1)] = n;
      p.n_sigma = std::max(p.n_sigma, std::fabs(double(peak_value(sp, k, col + nshift))) / 2.0);
    }
  }
}

// The residues' types and the records each residue may take, as the labels allow; records
// given in advance stay where they are.
void take_candidates(Problem& p) {
  const SpectrumRecord& sp = p.model.spectrum[0];
  for (char code : p.model.sequence) p.type.push_back(type_row(code));
  p.allowed.assign(static_cast<std::size_t>(p.nrec) * static_cast<std::size_t>(p.nres), 0);
  p.fixed.assign(static_cast<std::size_t>(p.nres), 0);
  p.fixed_owner.assign(static_cast<std::size_t>(p.nrec), 0);
  for (std::int32_t r = 1; r <= p.nres; ++r) {
    const std::int32_t n = sp.ncand[static_cast<std::size_t>(r - 1)];
    if (n == -1) {
      const std::int32_t k = cand(sp, r, 1);
      p.fixed[static_cast<std::size_t>(r - 1)] = k;
      p.fixed_owner[static_cast<std::size_t>(k - 1)] = r;
      continue;
    }
    for (std::int32_t c = 1; c <= n; ++c) {
      const std::int32_t k = cand(sp, r, c);
      if (sp.use_limit[static_cast<std::size_t>(k - 1)] > 0)
        p.allowed[static_cast<std::size_t>(k - 1) * p.nres + (r - 1)] = 1;
    }
  }
}

}  // namespace

Problem make_problem(Model model, const std::vector<int>& carbon_of_column) {
  Problem p;
  p.model = std::move(model);
  const SpectrumRecord& sp = p.model.spectrum[0];
  p.nres = p.model.nres;
  p.nrec = std::max(sp.npeak, 0);
  p.links = links_of(p.model.connections);
  const std::int32_t nshift = sp.nshift;
  for (Link& link : p.links) {
    for (int col : {link.own_col, link.prev_col}) {
      const int carbon = col <= static_cast<int>(carbon_of_column.size())
                             ? carbon_of_column[static_cast<std::size_t>(col - 1)]
                             : kUnknownCarbon;
      if (link.carbon == kUnknownCarbon) link.carbon = carbon;
    }
    // The tolerances are three times the scatter of one value; a floor keeps a tolerance of
    // zero from making every link a certainty.
    double tol = 0;
    for (std::int32_t k = 1; k <= p.nrec; ++k)
      tol = std::max({tol, std::fabs(double(peak_value(sp, k, link.own_col + nshift))),
                      std::fabs(double(peak_value(sp, k, link.prev_col + nshift)))});
    link.sigma = std::max(tol / 3.0, 0.01);
  }
  take_link_values(p);
  take_amide_n(p, carbon_of_column);
  take_candidates(p);
  return p;
}

std::vector<int> carbons_from_mapping(const Model& model, const std::string& folder) {
  const SpectrumRecord& sp = model.spectrum[0];
  const int nshift = std::max(sp.nshift, 0), nrec = std::max(sp.npeak, 0);
  // Per record and atom (carbon, or carbon + kCarbonCount for the residue before): the mean of
  // the positions of the peaks that gave it.
  constexpr int kKeys = 2 * kCarbonCount + 1;  // the last: the amide N
  std::vector<double> sum(static_cast<std::size_t>(nrec) * kKeys, 0.0);
  std::vector<int> count(sum.size(), 0);
  const Mapping mapping = load_mapping(folder);
  for (const MappedPeak& peak : mapping.peaks) {
    if (peak.set != 1 || peak.record < 1 || peak.record > nrec) continue;
    const double c = std::strtod(peak.c.c_str(), nullptr);
    for (const MappedAtom& atom : peak.atoms) {
      if (atom.name == "N" && atom.offset == 0 && peak.n != ".") {
        const std::size_t at = static_cast<std::size_t>(peak.record - 1) * kKeys + (kKeys - 1);
        sum[at] += std::strtod(peak.n.c_str(), nullptr);
        ++count[at];
      }
      if (peak.c == ".") continue;
      const int carbon = atom.name == "CA"   ? kCA
                         : atom.name == "CB" ? kCB
                         : atom.name == "C"  ? kC
                                             : -1;
      if (carbon < 0 || (atom.offset != 0 && atom.offset != -1)) continue;
      const int key = carbon + (atom.offset == -1 ? kCarbonCount : 0);
      const std::size_t at = static_cast<std::size_t>(peak.record - 1) * kKeys + key;
      sum[at] += c;
      ++count[at];
    }
  }
  // A column holds the atom whose mean position its values show most often (to within the
  // rounding of the file and a list's small referencing correction).
  std::vector<int> carbon_of_column(static_cast<std::size_t>(nshift), kUnknownCarbon);
  for (int col = 1; col <= nshift; ++col) {
    int best = -1, best_hits = 0;
    for (int key = 0; key < kKeys; ++key) {
      int hits = 0;
      for (int k = 1; k <= nrec; ++k) {
        const std::size_t at = static_cast<std::size_t>(k - 1) * kKeys + key;
        const float v = peak_value(sp, k, col);
        // N and C: lists referenced apart are moved onto the roots and the reference list.
        const double within = key == kKeys - 1 ? 0.3 : 0.5;
        if (count[at] > 0 && value_present(v) && std::fabs(sum[at] / count[at] - v) < within)
          ++hits;
      }
      if (hits > best_hits) best = key, best_hits = hits;
    }
    if (best >= 0)
      carbon_of_column[static_cast<std::size_t>(col - 1)] =
          best == kKeys - 1 ? kAmideN : best % kCarbonCount;
  }
  return carbon_of_column;
}

double value_of(const Problem& p, const std::vector<double>& table, int k, int l) {
  return table[static_cast<std::size_t>(k - 1) * p.links.size() + static_cast<std::size_t>(l)];
}

}  // namespace xpassign::refine
