/*
 * Formats what a run reports, as free-form records sent to a channel the caller supplies. Each
 * function builds a record field by field and hands it to write_record, and nothing is kept
 * between calls. The labels name the fields that follow them, so label and field order have to
 * change together.
 */
#include "output/run_log.h"

namespace xpassign {

void write_echo(OutputChannel& misc, const RunParameters& params, const Model& model) {
  FreeFormRecord files;
  add_text(files, "files:");
  add_text(files, params.sequence_file);
  for (const std::string& name : model.crosspeak_file) add_text(files, name);
  add_text(files, params.connection_file);
  add_text(files, params.base_name);
  write_record(misc, files);

  FreeFormRecord weights;
  add_text(weights, "w1i,w1f,w2i,w2f,w3i,w3f,w4i,w4f:");
  // The order follows the label above: initial and final weight in turn for each of the four
  // terms.
  for (float w : {params.w1i, params.w1f, params.w2i, params.w2f, params.w3i, params.w3f,
                  params.w4i, params.w4f}) {
    add_real(weights, w);
  }
  write_record(misc, weights);

  FreeFormRecord steps;
  add_text(steps, "nstep,nattempt:");
  add_integer(steps, params.nstep);
  add_integer(steps, params.nattempt);
  write_record(misc, steps);
}

void write_run_header(OutputChannel& screen, std::int32_t irun) {
  FreeFormRecord record;
  add_text(record, "run number ");
  add_integer(record, irun);
  write_record(screen, record);
}

namespace {

// Shared by the progress and summary lines, whose labels both promise the order good, bad, edge,
// used.
void add_tally(FreeFormRecord& record, const Tally& tally) {
  add_integer(record, tally.good);
  add_integer(record, tally.bad);
  add_integer(record, tally.edge);
  add_integer(record, tally.used);
}

}  // namespace

void write_progress(OutputChannel& screen, const float w[4], const Tally& tally, float faccept) {
  FreeFormRecord record;
  for (int j = 0; j < 4; ++j) add_real(record, w[j]);
  add_text(record, "good,bad,edge,used=");
  add_tally(record, tally);
  add_text(record, " faccept =");
  add_real(record, faccept);
  write_record(screen, record);
}

void write_run_summary(OutputChannel& misc, std::string_view result_name, const Tally& tally,
                       const float w[4]) {
  FreeFormRecord name;
  add_text(name, "output file:");
  add_text(name, result_name);
  write_record(misc, name);

  FreeFormRecord counts;
  add_text(counts, "final good,bad,edge,used:");
  add_tally(counts, tally);
  write_record(misc, counts);

  FreeFormRecord score;
  add_text(score, "final score:");
  // The score comes from the counts and the weights passed in: counts 10, 2, 3, 20 with weights
  // 10, 20, 5, 1 give 100 - 40 - 15 + 20 = 65.
  add_real(score, weighted_total(tally, w));
  write_record(misc, score);
}

}  // namespace xpassign
