// A connection table over arbitrary bytes, read against a small fixed model, then every cell
// scored by the plain and the indexed scorer, which must agree, and the result file written.
// The first byte chooses the model: the number of data sets and their value columns.
#include "harness.h"
#include "input/connection_reader.h"
#include "io/fatal.h"
#include "model/score.h"
#include "output/result_file.h"

using namespace xpassign;

namespace {

// Derives the model from one byte: its remainder by 3 gives one to three sets, and bits 2 to 7
// hold two bits of nshift for each. Shape 29 (binary 00011101) makes three sets with nshift 3, 1
// and 0.
Model make_model(std::uint8_t shape) {
  Model model;
  model.sequence = "GASKLMN";
  model.nres = 7;
  model.nspec = 1 + shape % 3;
  const float values[] = {8.0f, 8.05f, 1000.0f, 1000.5f, 7.9f, -3.0f, 8.1f, 0.0f};
  for (std::int32_t s = 0; s < model.nspec; ++s) {
    SpectrumRecord sp;
    sp.npeak = 3;
    sp.nshift = (shape >> (2 + 2 * s)) & 3;
    for (std::int32_t p = 0; p < sp.npeak; ++p) {
      for (std::int32_t j = 0; j < sp.nshift; ++j) {
        // Each peak puts 2 x nshift numbers into peak_value, these first and the 0.1 multiples
        // after them. Adding s starts each set one further along the list, so sets can share equal
        // and close values.
        sp.peak_value.push_back(values[static_cast<std::size_t>(p * 3 + j + s) % 8]);
      }
      for (std::int32_t j = 0; j < sp.nshift; ++j) sp.peak_value.push_back(0.1f * (p + j + 1));
      sp.use_limit.push_back(1);
      sp.peak_label.push_back("GASKLMN             ");
    }
    model.crosspeak_file.push_back(std::string(20, ' '));
    model.spectrum.push_back(std::move(sp));
  }
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_harness("connection");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte is the shape, so an empty input has no model to build.
  if (size == 0) return 0;
  Model model = make_model(data[0]);
  InputChannel in = fuzz::memory_channel(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), "file 'c.txt'");
  try {
    model.connections = read_connection_file(in, model);
  } catch (const FatalError& e) {
    // A refused table is a normal outcome, provided the report is one line and names the file.
    // There is nothing to score then, so the run ends here.
    const std::string_view what = e.what();
    if (what.find('\n') != std::string_view::npos) fuzz::violated("error report of several lines");
    if (what.rfind("xpassign: error reading file 'c.txt' ", 0) != 0) {
      fuzz::violated("unexpected error report: " + std::string(what));
    }
    fuzz::close_memory_channel(in);
    return 0;
  }
  fuzz::close_memory_channel(in);

  for (const ConnectionRow& row : model.connections.rows) {
    // Sets and columns count from 1. Each set number is tested before it serves as an index, since
    // || stops at the first true part. A set with nshift 0 can appear in no row.
    if (row.set_a < 1 || row.set_a > model.nspec || row.set_b < 1 || row.set_b > model.nspec ||
        row.offset < -1 || row.offset > 1 || row.col_a < 1 ||
        row.col_a > model.spectrum[static_cast<std::size_t>(row.set_a - 1)].nshift ||
        row.col_b < 1 ||
        row.col_b > model.spectrum[static_cast<std::size_t>(row.set_b - 1)].nshift) {
      fuzz::violated("a connection row outside the model was kept");
    }
  }

  // A fixed assignment that fills most cells, then every cell with every crosspeak.
  Assignment a = make_assignment(model);
  for (std::int32_t r = 1; r <= model.nres; ++r) {
    // Gives 0 to 3, the same span as the crosspeak numbers tried below: r = 1 gives 0 for s = 1
    // and 3 for s = 2.
    for (std::int32_t s = 1; s <= model.nspec; ++s) assign(a, r, s) = (r * 5 + s * 3) % 4;
  }
  // With verdict tables, with none (every row evaluated), and with some in half-bytes.
  const ScoreIndex tables = make_score_index(model);
  const ScoreIndex rows = make_score_index(model, 0);
  const ScoreIndex halves = make_score_index(model, std::int64_t{1} << 40, 24);
  for (std::int32_t r = 1; r <= model.nres; ++r) {
    for (std::int32_t s = 1; s <= model.nspec; ++s) {
      Tally plain[4];
      for (std::int32_t p = 0; p <= 3; ++p) {
        // The plain scorer is the standard for all three indexes, and its four tallies are kept
        // for the move check that follows.
        plain[p] = score_cell(model, a, r, s, p);
        if (!(plain[p] == score_cell_fast(tables, a, r, s, p)) ||
            !(plain[p] == score_cell_fast(rows, a, r, s, p)) ||
            !(plain[p] == score_cell_fast(halves, a, r, s, p))) {
          fuzz::violated("the indexed scorer differs from the plain scorer");
        }
      }
      for (std::int32_t p_old = 0; p_old <= 3; ++p_old) {
        for (std::int32_t p_new = 0; p_new <= 3; ++p_new) {
          // A move must be worth the new tally less the old one. All 16 pairs are tried, although
          // the cell in a holds one fixed value; equal old and new must give zero.
          const Tally want{plain[p_new].good - plain[p_old].good,
                           plain[p_new].bad - plain[p_old].bad,
                           plain[p_new].edge - plain[p_old].edge};
          if (!(score_move(tables, a, r, s, p_old, p_new) == want) ||
              !(score_move(rows, a, r, s, p_old, p_new) == want) ||
              !(score_move(halves, a, r, s, p_old, p_new) == want)) {
            fuzz::violated("the scored move differs from the difference of the plain scores");
          }
        }
      }
    }
  }
  SearchState state;
  state.a = a;
  // One zero counter for each crosspeak of each set, matching use_limit in length.
  for (const SpectrumRecord& sp : model.spectrum)
    state.use_count.emplace_back(sp.use_limit.size(), 0);
  write_result_file(fuzz::screen_sink(), model, state);
  return 0;
}
