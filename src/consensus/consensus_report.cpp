/*
 * Turns a finished Consensus into the aligned text table and the CSV, and holds the XML escaping
 * and shortest-decimal helpers. Both reports take their columns from header_row and their fields
 * from residue_row, so the two functions must list the same columns in the same order. Whether
 * consensus.evidence is empty decides between the short and the long column set, and both
 * functions have to judge it alike. Nothing here changes the Consensus; verdicts and summary
 * counts come from is_strong, confidence and summarize.
 */
#include "consensus/consensus_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "io/text.h"

namespace xpassign {

namespace {

// Three decimals as the refinement writes them, "inf" when no alternative exists.
std::string margin_text(double margin) {
  // The C library may print an infinity as "inf" or "infinity"; this fixes the spelling.
  if (std::isinf(margin)) return "inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", margin);
  return text;
}

// Gives 3 + 3 * nspec columns, and eight more with evidence: for two sets 9 or 17.
std::vector<std::string> header_row(int nspec, bool evidence) {
  std::vector<std::string> row = {"code", "residue"};
  for (int k = 1; k <= nspec; ++k) {
    row.push_back("peak" + std::to_string(k));
    row.push_back("freq" + std::to_string(k));
    row.push_back("conflicts" + std::to_string(k));
  }
  row.push_back("confidence");
  // With the records' values: what the confidence was drawn from, and the verdict.
  if (evidence) {
    for (const char* name :
         {"agree", "links", "bad", "alternatives", "stretch", "margin", "unrefined", "strong"})
      row.push_back(name);
  }
  return row;
}

// The code arrives already formatted, because CSV may need it quoted while the text table takes it
// bare.
std::vector<std::string> residue_row(const Consensus& consensus, int i, std::string code,
                                     double min_freq) {
  std::vector<std::string> row = {std::move(code),
                                  std::to_string(consensus.number[static_cast<std::size_t>(i)])};
  for (int k = 0; k < consensus.nspec; ++k) {
    const ConsensusCell& cell = consensus.cell[static_cast<std::size_t>(i * consensus.nspec + k)];
    row.push_back(std::to_string(cell.peak));
    row.push_back(frequency_text(cell.count, consensus.nrun));
    row.push_back(std::to_string(cell.conflicts));
  }
  // Without evidence the confidence equals the agreement, so it is written from the integer count,
  // and the row ends where the short header does.
  if (consensus.evidence.empty()) {
    row.push_back(frequency_text(consensus.agree[static_cast<std::size_t>(i)], consensus.nrun));
    return row;
  }
  // Rounded for display only: 0.947 shows as 0.95, yet decided() compares the unrounded value with
  // its threshold, so such a row can still end in strong 0.
  row.push_back(two_decimal_text(std::llround(100 * confidence(consensus, i))));
  row.push_back(frequency_text(consensus.agree[static_cast<std::size_t>(i)], consensus.nrun));
  const Evidence& e = consensus.evidence[static_cast<std::size_t>(i)];
  row.push_back(std::to_string(e.links));
  row.push_back(std::to_string(e.bad));
  row.push_back(std::to_string(e.alternatives));
  row.push_back(std::to_string(e.stretch));
  // A negative margin means none is known; a margin of 0 is a real value and prints as 0.000.
  row.push_back(e.margin < 0 ? std::string(".") : margin_text(e.margin));
  row.push_back(e.raw_agree < 0 ? std::string(".")
                                : two_decimal_text(std::llround(100 * e.raw_agree)));
  // One strong set is enough to mark the residue.
  bool strong = false;
  for (int k = 0; k < consensus.nspec; ++k) strong = strong || is_strong(consensus, i, k, min_freq);
  row.push_back(strong ? "1" : "0");
  return row;
}

// A one-character code as a CSV field: quoted when a reader could take it apart or trim it.
std::string csv_code(char code) {
  // Gives four quote characters: the enclosing pair around a doubled quote.
  if (code == '"') return "\"\"\"\"";
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
  // quoted too.
  if (code == ',' || static_cast<unsigned char>(code) <= ' ')
    return std::string("\"") + code + "\"";
  return std::string(1, code);
}

}  // namespace

std::string text_report(const Consensus& consensus, double min_freq) {
  std::vector<std::vector<std::string>> rows = {
      header_row(consensus.nspec, !consensus.evidence.empty())};
  for (int i = 0; i < consensus.nres; ++i) {
    rows.push_back(residue_row(
        consensus, i, std::string(1, consensus.code[static_cast<std::size_t>(i)]), min_freq));
  }
  // Sized by the header, so no row may have more fields than it.
  std::vector<std::size_t> width(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += "  ";
      // Pads on the left, so columns are right-aligned: "12" under "peak1" gets three spaces.
      out.append(width[c] - row[c].size(), ' ').append(row[c]);
    }
    out += "\n";
  }

  out += "\n";
  out += std::to_string(consensus.nrun) + " runs; strong: a crosspeak (not 0) given by at least " +
         shortest_decimal(min_freq) + " of the runs\n";
  const std::vector<SetSummary> summary = summarize(consensus, min_freq);
  for (std::size_t k = 0; k < summary.size(); ++k) {
    const int shared = summary[k].shared;
    out += "set " + std::to_string(k + 1) + ": " + std::to_string(summary[k].strong) +
           " strong of " + std::to_string(summary[k].with_peak) +
           " residues with a crosspeak in any run; " + std::to_string(shared) +
           (shared == 1 ? " crosspeak is" : " crosspeaks are") +
           " the consensus of more than one residue\n";
  }
  return out;
}

// Fields are joined as they stand; only the residue code can need quoting, since the others are
// numbers, "." or "inf".
std::string csv_report(const Consensus& consensus, double min_freq) {
  std::string out;
  auto add_row = [&out](const std::vector<std::string>& row) {
    for (std::size_t c = 0; c < row.size(); ++c) out += (c > 0 ? "," : "") + row[c];
    out += "\n";
  };
  add_row(header_row(consensus.nspec, !consensus.evidence.empty()));
  for (int i = 0; i < consensus.nres; ++i) {
    add_row(
        residue_row(consensus, i, csv_code(consensus.code[static_cast<std::size_t>(i)]), min_freq));
  }
  return out;
}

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
          // Tab and line feed are replaced as well.
          out += "&#xFFFD;";
        } else if (byte >= 0x7F) {
          static const char hex[] = "0123456789ABCDEF";
          out += "&#x";
          // High half first, then low: byte 0xE9 becomes "&#xE9;".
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
  // With no precision given, to_chars writes the shortest text that reads back exactly, whatever
  // the locale. That fits in 32 bytes for any double; no terminating null is written, so
  // result.ptr marks the end.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace xpassign
