/*
 * Asks the questions in a fixed order, loads each named file as soon as its name is read, and then
 * performs the independent runs. One Dialogue object carries the answers, the model and the random
 * stream through all steps. The order matters: candidate lists need the crosspeak files, and the
 * connection table is read against the model filled so far. Each run opens its own result file,
 * searches, writes the result and adds a summary to the shared run log.
 */
#include "control/dialogue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "control/answer_numbers.h"
#include "control/run_loop.h"
#include "input/connection_reader.h"
#include "input/crosspeak_reader.h"
#include "input/sequence_reader.h"
#include "io/fatal.h"
#include "io/free_form_read.h"
#include "io/stop_signal.h"
#include "model/candidates.h"
#include "output/result_file.h"
#include "output/run_log.h"
#include "search/anneal.h"

namespace xpassign {

namespace {

// Answer n is about to be read: failure lines name it and its question. Answers are numbered by
// the dialogue's questions, so a number never depends on the data: every crosspeak file name is
// answer 3, and 4 and 5 (the pre-assigned residues, the assignment table) ask nothing.
void ask(Dialogue& d, std::int32_t n, std::string_view question) {
  // The text stays in the channel until the next call, so ask has to come before the read it
  // describes.
  d.answers.question = "answer " + std::to_string(n) + ", " + std::string(question);
}

// Prompts are flushed so that a user typing answers sees each question before it is read.
void prompt(OutputChannel& screen, std::string_view text) {
  write_text_record(screen, text);
  flush_output(screen);
}

void prompt(OutputChannel& screen, const FreeFormRecord& record) {
  write_record(screen, record);
  flush_output(screen);
}

// Does not call ask itself: the caller has to name the answer first. A lone comma or a slash as
// the answer leaves value as it was.
void ask_integer(Dialogue& d, std::string_view text, std::int32_t& value) {
  prompt(d.screen, text);
  ReadItem item = integer_item(value);
  free_form_read(d.answers, {&item, 1});
}

void ask_weights(Dialogue& d, std::string_view text, float& initial, float& final_value) {
  prompt(d.screen, text);
  // Both values belong to one free-form read, so the second may also stand on the next line.
  ReadItem items[2] = {real_item(initial), real_item(final_value)};
  free_form_read(d.answers, items);
}

}  // namespace

void ask_sequence(Dialogue& d) {
  ask(d, kAnswerSequence, "protein sequence file");
  prompt(d.screen, "enter protein sequence file (1-letter codes, OK with spaces and returns):");
  // This name is read free-form, so it ends at the first blank unless quoted; the later file names
  // are taken from the start of the line, blanks included.
  ReadItem name = text_item(d.params.sequence_file, name_width);
  free_form_read(d.answers, {&name, 1});
  InputChannel file = open_input(d.params.sequence_file);
  InputCloser closer{file};
  // The identity is taken from the open file and kept for the later check that no output replaces
  // it.
  d.read_files.push_back({file_identity(file), "the protein sequence file"});
  d.model.sequence = read_sequence_file(file);
  d.model.nres = static_cast<std::int32_t>(d.model.sequence.size());

  FreeFormRecord record;
  add_integer(record, d.model.nres);
  // An empty sequence is echoed as the count 0 alone.
  if (d.model.nres > 0) add_text(record, d.model.sequence);
  write_record(d.screen, record);
}

void ask_crosspeak_files(Dialogue& d) {
  Model& model = d.model;
  ask(d, kAnswerDataSets, "number of spectral data sets");
  ask_integer(d, "enter number of spectral data sets (>1):", model.nspec);
  // With a count of zero or less the loop does not run and no crosspeak file is asked for.
  for (std::int32_t s = 1; s <= model.nspec; ++s) {
    ask(d, kAnswerCrosspeakFile, "crosspeak file " + std::to_string(s));
    FreeFormRecord record;
    add_text(record, "enter");
    add_integer(record, model.nspec);
    add_text(record, "crosspeak files; filename");
    add_integer(record, s);
    prompt(d.screen, record);
    model.crosspeak_file.push_back(fixed_text_read(d.answers, name_width));

    InputChannel file = open_input(model.crosspeak_file.back());
    InputCloser closer{file};
    d.read_files.push_back({file_identity(file), "crosspeak file " + std::to_string(s)});
    model.spectrum.push_back(read_crosspeak_file(file));
  }
}

void prepare_data_set(OutputChannel& screen, Model& model, std::int32_t s) {
  // The lists are built before the search for residues assigned in advance, which gets the same
  // model.
  build_candidate_lists(model, s);
  FreeFormRecord heading;
  add_text(heading, "assigned residues in spectrum-");
  add_integer(heading, s);
  write_record(screen, heading);
  // Data sets are numbered from 1 and the vector from 0, so data set 1 is spectrum[0].
  SpectrumRecord& sp = model.spectrum[static_cast<std::size_t>(s - 1)];
  for (const PreAssigned& pre : find_pre_assigned(model, s)) {
    FreeFormRecord record;
    add_integer(record, pre.r);
    add_integer(record, pre.p);
    write_record(screen, record);
    mark_pre_assigned(sp, model.nres, pre.r, pre.p);
  }
}

void ask_connection_table(Dialogue& d) {
  ask(d, kAnswerConnections, "connection table file");
  prompt(d.screen, "enter the connection table file");
  d.params.connection_file = fixed_text_read(d.answers, name_width);
  InputChannel file = open_input(d.params.connection_file);
  InputCloser closer{file};
  d.read_files.push_back({file_identity(file), "the connection table file"});
  d.model.connections = read_connection_file(file, d.model);
}

void ask_run_parameters(Dialogue& d) {
  RunParameters& params = d.params;
  ask(d, kAnswerSeed, "random number seed");
  ask_integer(d, "enter random number seed (<2147483646;0=clock)", params.seed);
  // Zero keeps the clock seed that run_dialogue set before the first question; any other value,
  // negative ones included, replaces it.
  if (params.seed != 0) set_seed(d.stream, params.seed);
  // Fixed here; no question sets this value.
  params.p_empty = 0.4f;

  ask(d, kAnswerFirstWeight, "initial and final w1");
  ask_weights(d, "enter initial, final values of w1 to weight good_score", params.w1i, params.w1f);
  ask(d, kAnswerFirstWeight + 1, "initial and final w2");
  ask_weights(d, "enter initial, final values of w2 to weight bad_score", params.w2i, params.w2f);
  ask(d, kAnswerFirstWeight + 2, "initial and final w3");
  ask_weights(d, "enter initial, final values of w3 to weight edge_score", params.w3i, params.w3f);
  ask(d, kAnswerFirstWeight + 3, "initial and final w4");
  ask_weights(d, "enter initial, final values of w4 to weight used_score", params.w4i, params.w4f);

  ask(d, kAnswerSteps, "steps and attempts per step");
  prompt(d.screen, "enter number of steps(divides w1, w2, w3), attempts per step");
  ReadItem steps[2] = {integer_item(params.nstep), integer_item(params.nattempt)};
  free_form_read(d.answers, steps);
  // Called only now because the weights and the step count have to be in params first.
  derive_weight_increments(params);

  ask(d, kAnswerRuns, "number of independent runs");
  ask_integer(d, "enter number of independent runs", params.nrun);

  ask(d, kAnswerBaseName, "base output filename");
  prompt(d.screen, "enter base output filename (five characters)");
  // The name is cut or padded to exactly five characters: "ab" becomes "ab" followed by three
  // blanks.
  params.base_name = fixed_text_read(d.answers, 5);
  ask(d, kAnswerRunLog, "miscellaneous information file");
  prompt(d.screen, "enter filename for miscellaneous information");
  params.misc_name = fixed_text_read(d.answers, name_width);
}

namespace {

// An output opened over one of the run's inputs would destroy it before the runs end.
void refuse_input_as_output(const Dialogue& d, std::string_view stored_name) {
  const FileIdentity output = file_identity(stored_name);
  for (const ReadFile& input : d.read_files) {
    if (same_regular_file(output, input.identity))
      fatal("opening", file_label(trimmed_name(stored_name)), "it is " + input.role);
  }
}

// The stop check and both refusals come before open_output, so a run they end creates no result
// file. The state object is reused from run to run, and nothing here reseeds d.stream between
// runs.
void perform_run(Dialogue& d, OutputChannel& misc, const SearchSetup& setup, SearchState& state,
                 std::int32_t irun, Scorer scorer) {
  stop_if_signalled();
  write_run_header(d.screen, irun);
  flush_output(d.screen);
  const std::string name = result_file_name(d.params.base_name, irun);
  // Opening it would empty the run log and leave two writers in one file.
  if (names_open_file(misc, name)) {
    fatal("opening", file_label(trimmed_name(name)), "it is the miscellaneous information file");
  }
  refuse_input_as_output(d, name);
  OutputChannel result = open_output(name);
  OutputCloser closer{result};

  run_search(d.model, setup, state, d.stream, d.params, scorer, [&](std::int32_t, float faccept) {
    write_progress(d.screen, state.w, state.tally, faccept);
    flush_output(d.screen);
    // A stop thrown here skips the two writes below, so the interrupted run gets neither its
    // result nor a summary line.
    stop_if_signalled();
  });
  write_result_file(result, d.model, state);
  // Comes last, so a summary in the log means that write_result_file has returned.
  write_run_summary(misc, name, state.tally, state.w);
}

int run_dialogue(InputChannel& answers, OutputChannel& screen, bool catch_signals, Scorer scorer) {
  Dialogue d{answers, screen, {}, {}, {}};
  clock_seed(d.stream);
  ask_sequence(d);
  ask_crosspeak_files(d);
  for (std::int32_t s = 1; s <= d.model.nspec; ++s) prepare_data_set(screen, d.model, s);
  ask_connection_table(d);
  ask_run_parameters(d);

  // Every answer is read: from here on the program can stop cleanly at a safe point.
  if (catch_signals) catch_stop_signals();
  // Has to precede open_output, which would empty the file before the check.
  refuse_input_as_output(d, d.params.misc_name);
  OutputChannel misc = open_output(d.params.misc_name);
  OutputCloser closer{misc};
  misc.flush_lines = true;  // a stopped or killed run keeps every line written
  write_echo(misc, d.params, d.model);

  // The literal search makes no tables or maps: a setup for no attempts has none.
  RunParameters setup_params = d.params;
  // Only the copy is changed: the loop below still takes its count from d.params, so the plain
  // search performs all its runs.
  if (scorer == Scorer::plain) setup_params.nrun = 0;
  const SearchSetup setup = make_search_setup(d.model, setup_params);
  SearchState state;
  for (std::int32_t irun = 1; irun <= d.params.nrun; ++irun) {
    perform_run(d, misc, setup, state, irun, scorer);
  }
  close_output(misc);
  flush_output(screen);
  // The stream's error flag stays set after a failed write, so this one test also covers earlier
  // output. EIO stands in when no error number was kept.
  if (std::ferror(screen.file)) {
    fatal("writing", screen.label, std::strerror(screen.error != 0 ? screen.error : EIO));
  }
  return 0;
}

}  // namespace

int run_program(InputChannel& answers, OutputChannel& screen, bool catch_signals, Scorer scorer) {
  try {
    return run_dialogue(answers, screen, catch_signals, scorer);
  } catch (const std::bad_alloc&) {
    // fatal does not return, so this path needs no return value.
    fatal("Out of memory");
  }
}

int program_main(Scorer scorer) {
  // The screen is written in large blocks; progress lines and prompts are flushed as they come.
  static char screen_buffer[1 << 16];
  // Has to come before the first output on stdout. The buffer is static because stdio still uses
  // it when the process exits, after this function has returned.
  std::setvbuf(stdout, screen_buffer, _IOFBF, sizeof screen_buffer);
  InputChannel answers = stdin_channel();
  OutputChannel screen = stdout_channel();
  try {
    return run_program(answers, screen, true, scorer);
  } catch (const StopRequest& stop) {
    // By now run_program has been unwound and its Dialogue is gone. Only StopRequest is caught
    // here; a FatalError goes on to the caller.
    return end_by_signal(stop);
  }
}

}  // namespace xpassign
