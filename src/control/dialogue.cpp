#include "control/dialogue.h"

#include <cstdio>
#include <new>

#include "control/fatal.h"
#include "control/run_parameters.h"
#include "input/connection_reader.h"
#include "input/crosspeak_reader.h"
#include "input/pre_assigned.h"
#include "input/sequence_reader.h"
#include "model/model.h"
#include "output/result_file.h"
#include "output/run_log.h"
#include "search/anneal.h"
#include "search/random.h"

namespace xpassign {

namespace {

// Prompts are flushed so that a user typing answers sees each question before it is read.
void prompt(OutputChannel& screen, std::string_view text) {
  write_text_record(screen, text);
  std::fflush(screen.file);
}

void read_weights(InputChannel& answers, OutputChannel& screen, std::string_view text,
                  float& initial, float& final_value) {
  prompt(screen, text);
  ReadItem items[2] = {real_item(initial), real_item(final_value)};
  free_form_read(answers, items);
}

void read_parameters(InputChannel& answers, OutputChannel& screen, RunParameters& params,
                     RandomStream& stream) {
  prompt(screen, "enter random number seed (<2147483646;0=clock)");
  ReadItem seed = integer_item(params.seed);
  free_form_read(answers, {&seed, 1});
  if (params.seed != 0) set_seed(stream, params.seed);
  params.p_empty = 0.4f;

  read_weights(answers, screen, "enter initial, final values of w1 to weight good_score",
               params.w1i, params.w1f);
  read_weights(answers, screen, "enter initial, final values of w2 to weight bad_score", params.w2i,
               params.w2f);
  read_weights(answers, screen, "enter initial, final values of w3 to weight edge_score",
               params.w3i, params.w3f);
  read_weights(answers, screen, "enter initial, final values of w4 to weight used_score",
               params.w4i, params.w4f);

  prompt(screen, "enter number of steps(divides w1, w2, w3), attempts per step");
  ReadItem steps[2] = {integer_item(params.nstep), integer_item(params.nattempt)};
  free_form_read(answers, steps);
  derive_weight_increments(params);

  prompt(screen, "enter number of independent runs");
  ReadItem runs = integer_item(params.nrun);
  free_form_read(answers, {&runs, 1});

  prompt(screen, "enter base output filename (five characters)");
  params.base_name = fixed_text_read(answers, 5);
  prompt(screen, "enter filename for miscellaneous information");
  params.misc_name = fixed_text_read(answers, name_width);
}

void perform_run(OutputChannel& screen, OutputChannel& misc, const RunParameters& params,
                 Model& model, const SearchSetup& setup, SearchState& state, RandomStream& stream,
                 std::int32_t irun) {
  write_run_header(screen, irun);
  std::fflush(screen.file);
  const std::string name = result_file_name(params.base_name, irun);
  // Opening it would empty the run log and leave two writers in one file.
  if (names_open_file(misc, name)) {
    fatal("opening", "file '" + std::string(trimmed_name(name)) + "'",
          "it is the miscellaneous information file");
  }
  OutputChannel result = open_output(name);
  OutputCloser closer{result};

  start_run(model, setup, state);
  // With no step, the initial weights stand for the last step's.
  const float initial[4] = {params.w1i, params.w2i, params.w3i, params.w4i};
  std::copy(initial, initial + 4, state.w);
  for (std::int32_t k = 1; k <= params.nstep; ++k) {
    const float faccept = run_step(model, setup, state, stream, params, k);
    write_progress(screen, state.w, state.good, state.bad, state.edge, state.used, faccept);
    std::fflush(screen.file);
  }

  write_result_file(result, model, state.a);
  write_run_summary(misc, name, state.good, state.bad, state.edge, state.used, state.w);
}

int run_dialogue(InputChannel& answers, OutputChannel& screen) {
  RandomStream stream;
  clock_seed(stream);
  RunParameters params;
  Model model;

  read_sequence(answers, screen, params, model);
  read_crosspeak_files(answers, screen, model);
  for (std::int32_t k = 1; k <= model.nspec; ++k) {
    build_candidate_lists(model, k);
    find_pre_assigned(screen, model, k);
  }
  read_connection_table(answers, screen, params, model);
  read_parameters(answers, screen, params, stream);

  OutputChannel misc = open_output(params.misc_name);
  OutputCloser closer{misc};
  write_echo(misc, params, model);

  const SearchSetup setup = make_search_setup(model);
  SearchState state;
  for (std::int32_t irun = 1; irun <= params.nrun; ++irun) {
    perform_run(screen, misc, params, model, setup, state, stream, irun);
  }
  close_output(misc);
  std::fflush(screen.file);
  if (std::ferror(screen.file)) fatal("writing", screen.label, "write failed");
  return 0;
}

}  // namespace

int run_program(InputChannel& answers, OutputChannel& screen) {
  try {
    return run_dialogue(answers, screen);
  } catch (const std::bad_alloc&) {
    fatal("Out of memory");
  }
}

int run_program() {
  // The screen is written in large blocks; progress lines and prompts are flushed as they come.
  static char screen_buffer[1 << 16];
  std::setvbuf(stdout, screen_buffer, _IOFBF, sizeof screen_buffer);
  InputChannel answers = stdin_channel();
  OutputChannel screen = stdout_channel();
  return run_program(answers, screen);
}

}  // namespace xpassign
