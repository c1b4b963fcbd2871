/*
 * Decides which files a run folder holds and under which names, then builds it. plan_run_layout
 * checks the answers and gives the layout, set_input_source may exchange an input afterwards,
 * run_answers rewrites the answers to match the layout, and prepare_run_folder puts both on disk.
 * Throughout, two inputs with the same name in the run folder have the same source. Names are
 * compared in normal form, so different spellings of one path are recognised.
 */
#include "ensemble/run_folder.h"

#include <fstream>
#include <system_error>

#include "io/channel.h"
#include "io/fatal.h"
#include "output/result_file.h"

namespace xpassign {

namespace fs = std::filesystem;

namespace {

// Expects a normalised path; "./answers.txt" would slip through otherwise.
bool is_own_file(const fs::path& normal) {
  return normal == run_answers_file || normal == run_screen_file || normal == run_error_file;
}

// A relative name that stays inside the folder and leaves the ensemble's own names alone.
bool stays_inside(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  const fs::path p(name);
  if (p.is_absolute()) return false;
  const fs::path normal = p.lexically_normal();
  // Tested after normalising, so that "a/.." is seen as the folder itself and "./../x" as leading
  // out of it.
  if (normal.empty() || normal == "." || *normal.begin() == "..") return false;
  if (normal.begin()->string().starts_with(".in-"))
    return false;  // the names given by the ensemble
  for (const fs::path& part : p)
    if (part == "..") return false;  // "a/../x" needs a folder a that nobody makes
  return !is_own_file(normal);
}

// Makes "./m" and "m", or "a//m" and "a/m", the same text, so that plain string comparison is
// enough for finding clashes.
std::string normal_name(const std::string& name) {
  return fs::path(name).lexically_normal().string();
}

[[noreturn]] void answer_error(const Answers& a, const Span& span, const std::string& message) {
  throw failure(a.path + ", line " + std::to_string(line_of(a.text, span.begin)) + ": " + message);
}

InputFile input_file(const Answers& a, const fs::path& input_dir, std::string what,
                     const std::string& stored, const Span& span, std::string generated) {
  InputFile f;
  f.what = std::move(what);
  f.answered = std::string(trimmed_name(stored));
  f.span = span;
  f.generated = std::move(generated);
  std::error_code ec;
  // A name with a null character gets an empty path, which fails the test below and so is reported
  // like any missing file.
  const fs::path path = f.answered.find('\0') == std::string::npos ? input_dir / f.answered : "";
  if (f.answered.empty() || !fs::is_regular_file(path, ec)) {
    answer_error(a, span,
                 f.what + " '" + f.answered + "' is no file" +
                     (f.answered.empty() ? "" : " in " + input_dir.string()));
  }
  // Absolute, so it stays valid if the current folder changes, and normalised, so that two
  // spellings of one file compare equal in separate_clashing_names.
  f.source = fs::absolute(path).lexically_normal();
  // "./seq.txt" is kept as "seq.txt", while "/data/seq.txt" or "../seq.txt" gets the generated
  // name.
  f.run_name = stays_inside(f.answered) ? normal_name(f.answered) : f.generated;
  return f;
}

// Compares with the names the inputs have in the run folder, so these must be settled before the
// first output is checked.
void check_output(const Answers& a, const RunLayout& layout, const Span& span,
                  const std::string& what, const std::string& name) {
  if (!stays_inside(name)) {
    answer_error(
        a, span,
        what + " '" + name +
            "' must be a relative name inside the run's folder (not empty, no '..', not "
            ".in-..., answers.txt, screen.txt or error.txt), since every run writes its own");
  }
  for (const InputFile& f : layout.inputs) {
    if (f.run_name == normal_name(name))
      answer_error(a, span, what + " '" + name + "' would replace " + f.what);
  }
}

// Each folder is listed once, and a name without a folder part needs none: "out/r.1" adds "out",
// "r.1" nothing.
void add_output_dir(RunLayout& layout, const std::string& name) {
  const fs::path dir = fs::path(name).lexically_normal().parent_path();
  if (dir.empty()) return;
  for (const std::string& d : layout.output_dirs) {
    if (d == dir.string()) return;
  }
  layout.output_dirs.push_back(dir.string());
}

// Inputs that share a name in the run folder must hold the same file.
void separate_clashing_names(RunLayout& layout) {
  // Both sides of a clash get their generated names. These differ from input to input, and
  // stays_inside refuses answered names beginning with ".in-", so no new clash can arise. Inputs
  // with the same source go on sharing one name and one copy.
  for (InputFile& f : layout.inputs) {
    for (InputFile& g : layout.inputs) {
      if (&f != &g && f.run_name == g.run_name && f.source != g.source) {
        f.run_name = f.generated;
        g.run_name = g.generated;
      }
    }
  }
}

// A name whose folder part is a file of the run folder ("error.txt/m", "seq.txt/m", a result
// file's name) can never be written: every run would fail with a misleading line.
void check_components(const Answers& a, const RunLayout& layout, const std::string& misc) {
  struct Named {
    std::string name;
    // Null for the ensemble's own files: they can stand in the way of another name but have no
    // answer to blame.
    const Span* span;
    std::string what;
  };
  std::vector<Named> files{{run_answers_file, nullptr, ""},
                           {run_screen_file, nullptr, ""},
                           {run_error_file, nullptr, ""},
                           {normal_name(misc), &a.misc_span, "the miscellaneous information file"}};
  for (const InputFile& f : layout.inputs) files.push_back({f.run_name, &f.span, f.what});
  for (const std::string& r : layout.result_names)
    files.push_back({r, &a.base_span, "the result file"});
  for (const Named& named : files) {
    if (named.span == nullptr) continue;
    // Climbs through every parent, so "a/b/m" is held against "a/b" and then "a". It ends because
    // the names are relative; the parent of "/" would be "/" again.
    for (fs::path folder = fs::path(named.name).parent_path(); !folder.empty();
         folder = folder.parent_path()) {
      for (const Named& other : files) {
        if (other.name != folder.string()) continue;
        answer_error(a, *named.span,
                     named.what + " '" + named.name + "' lies in '" + folder.string() +
                         "', which is a file of the run's folder (" +
                         (other.span == nullptr ? "one the ensemble writes" : other.what) + ")");
      }
    }
  }
}

}  // namespace

// The order matters: the inputs get their final names first, then each output is checked against
// them, and the folder parts come last, when all names are known. The inputs stand as sequence,
// data sets 1, 2 and so on, then connections, so data set s has index s; the refinement step
// relies on this too.
RunLayout plan_run_layout(const Answers& a, const fs::path& input_dir) {
  RunLayout layout;
  layout.inputs.push_back(input_file(a, input_dir, "the protein sequence file", a.sequence_file,
                                     a.sequence_span, ".in-sequence"));
  layout.inputs.back().free_form = true;
  for (std::size_t s = 0; s < a.crosspeak_file.size(); ++s) {
    const std::string set = std::to_string(s + 1);
    layout.inputs.push_back(input_file(a, input_dir, "the crosspeak file of data set " + set,
                                       a.crosspeak_file[s], a.crosspeak_span[s],
                                       ".in-peaks-" + set));
  }
  layout.inputs.push_back(input_file(a, input_dir, "the connection table file", a.connection_file,
                                     a.connection_span, ".in-connections"));
  separate_clashing_names(layout);

  const std::string misc(trimmed_name(a.misc_name));
  check_output(a, layout, a.misc_span, "the miscellaneous information file", misc);
  add_output_dir(layout, misc);
  for (std::int32_t irun = 1; irun <= a.nrun; ++irun) {
    const std::string name(trimmed_name(result_file_name(a.base_name, irun)));
    check_output(a, layout, a.base_span, "the result file", name);
    // Neither name is an input, so check_output cannot see this clash between two outputs.
    if (normal_name(name) == normal_name(misc)) {
      answer_error(a, a.base_span,
                   "the result file '" + name + "' is the miscellaneous information file");
    }
    add_output_dir(layout, name);
    layout.result_names.push_back(normal_name(name));
  }
  check_components(a, layout, misc);
  return layout;
}

// The index must be that of an existing input. The new source is not checked here; a missing file
// shows up when a run folder is prepared.
void set_input_source(RunLayout& layout, std::size_t index, const fs::path& source) {
  InputFile& f = layout.inputs[index];
  f.source = fs::absolute(source).lexically_normal();
  f.run_name = stays_inside(f.answered) ? normal_name(f.answered) : f.generated;
  // Answered names are restored wherever possible before clashes are looked for anew, so a
  // renaming no longer needed is undone. If sets 1 and 2 both answer "p.txt", a new file for set 1
  // renames both to ".in-peaks-1" and ".in-peaks-2"; putting the old file back returns both to
  // "p.txt".
  for (InputFile& g : layout.inputs) {
    if (g.run_name == g.generated && stays_inside(g.answered)) g.run_name = normal_name(g.answered);
  }
  separate_clashing_names(layout);
}

// The spans are positions in the text of these answers, so the layout must have been planned from
// the same ones.
std::string run_answers(const Answers& a, const RunLayout& layout, std::int32_t seed) {
  std::vector<Replacement> replacements;
  for (const InputFile& f : layout.inputs) {
    // An answer that already reaches its file keeps its own spelling, such as "./seq.txt".
    if (f.run_name != normal_name(f.answered)) replacements.push_back({f.span, f.run_name});
  }
  replacements.push_back({a.seed_span, std::to_string(seed)});
  return replace_answers(a.text, replacements);
}

void prepare_run_folder(const fs::path& folder, const RunLayout& layout,
                        const std::string& answers_text) {
  try {
    // Starting empty keeps results of an earlier run from being taken for new ones.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& dir : layout.output_dirs) fs::create_directories(folder / dir);
    for (const InputFile& f : layout.inputs) {
      const fs::path to = folder / f.run_name;
      // Skipping is right because an equal name means an equal source here.
      if (fs::exists(to)) continue;  // one file named by several answers
      fs::create_directories(to.parent_path());
      fs::copy_file(f.source, to);
    }
  } catch (const fs::filesystem_error& e) {
    std::error_code ec;
    // The error code form does not throw, so trouble while cleaning up cannot hide the first
    // error.
    fs::remove_all(folder, ec);  // no half-made run folder (a full disk)
    throw failure("cannot prepare " + folder.string() + ": " + e.code().message() +
                  (e.path1().empty() ? "" : " (" + e.path1().string() + ")"));
  }
  const fs::path answers = folder / run_answers_file;
  std::ofstream out(answers, std::ios::binary);
  out << answers_text;
  // Closed before the test, because buffered text may reach the disk only now and a full disk
  // would go unnoticed. The test also catches a file that could not be opened.
  out.close();
  if (!out) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    throw failure("cannot write " + answers.string());
  }
}

}  // namespace xpassign
