// What the refinement searches over: the records of a prepared folder's one data set, the links
// between a record's carbons of the residue before and its predecessor's own carbons, the residue
// types of the sequence and which record may stand where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

namespace xpassign::refine {

// The carbons the likelihood knows the residue types of.
enum Carbon { kCA, kCB, kC, kCarbonCount, kUnknownCarbon = -1 };
inline constexpr int kAmideN = 10;  // a value column of the residue's own amide N

// Value column prev_col of the record at residue i + 1 measures the same atom as value column
// own_col of the record at residue i.
struct Link {
  int own_col = 0;   // 1-based value column
  int prev_col = 0;  // 1-based value column
  int carbon = kUnknownCarbon;
  double sigma = 0;  // scatter of one value (ppm)
};

struct Problem {
  Model model;  // the folder as the core reads it; the result files are written from it
  int nres = 0;
  int nrec = 0;
  std::vector<Link> links;
  // Record k (1..nrec), link l: own[(k - 1) * nlink + l], prev[...]; NaN when the record lacks it.
  std::vector<double> own, prev;
  std::vector<double> amide_n;  // record k at k - 1: its amide N (NaN when unknown)
  double n_sigma = 0.1;
  std::vector<int> type;         // residue r at r - 1: its row in prepare's type table, -1 unknown
  std::vector<char> allowed;     // record k at residue r: allowed[(k - 1) * nres + (r - 1)]
  std::vector<int> fixed;        // residue r at r - 1: the record given to it in advance, 0 none
  std::vector<int> fixed_owner;  // record k at k - 1: the residue it is given to in advance, 0 none
};

// The prepared folder's files as its answers name them (paths as opened).
struct FolderFiles {
  std::string sequence;
  std::vector<std::string> sets;
  std::string connections;
  std::string folder;  // holds mapping.tsv, which tells the atom of each value column
};

// Why a folder cannot be refined ("" when it can): only one data set whose connection rows link
// its own columns at the residue before or after is understood.
std::string unrefinable_reason(const Model& model);

// Reads the folder with the core's readers. A file the core cannot read is a FatalError naming it.
Model load_model(const FolderFiles& files);

// The problem of a refinable model. `carbon_of_column` (1-based columns at index col - 1) names
// the carbon of each value column, kUnknownCarbon where unknown.
Problem make_problem(Model model, const std::vector<int>& carbon_of_column);

// The carbon of each value column of data set 1 (kAmideN for the amide N), from the atoms of the
// mapped peaks (the folder's mapping.tsv) whose positions the records show.
std::vector<int> carbons_from_mapping(const Model& model, const std::string& folder);

double value_of(const Problem& p, const std::vector<double>& table, int k, int l);

}  // namespace xpassign::refine
