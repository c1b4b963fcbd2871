/*
 * Turns the fixed-width result files of several runs into one table of crosspeak numbers, refusing
 * files that disagree. A line does not say how many data sets it holds, so the first line's length
 * gives a list of candidate layouts, and later lines strike out those they do not parse under. One
 * RunsReader carries the candidates, the first file's residues and the stored-field count from
 * file to file. For each line, read_file narrows the candidates, checks the residue, then stores
 * crosspeaks under every layout still alive. finish comes last and needs a single survivor. Texts
 * in memory and files on disk share this path.
 */
#include "formats/result_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "io/fatal.h"
#include "io/text.h"

namespace xpassign {

namespace {

constexpr std::size_t head_width = result_code_width + result_residue_width;
constexpr std::size_t peak_width = result_peak_width;
constexpr std::size_t value_width = result_value_width;
// A line is a head and blocks of peak width: one for each crosspeak field, two for each value.
static_assert(value_width == 2 * peak_width);

// An empty field does not count as asterisks, because find_first_not_of would report "nothing else
// found" for it too.
bool all_asterisks(std::string_view field) {
  return !field.empty() && field.find_first_not_of('*') == std::string_view::npos;
}

// A right-justified integer: blanks, an optional minus sign, at least one digit.
std::optional<std::int32_t> integer_field(std::string_view field) {
  std::size_t i = field.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  const bool negative = field[i] == '-';
  if (negative) ++i;
  // At most nine characters may follow the sign, so the largest value is 999999999 and the sum
  // below cannot overflow 32 bits. A lone minus sign ends here as well.
  if (i == field.size() || field.size() - i > 9) return std::nullopt;
  std::int32_t value = 0;
  for (; i < field.size(); ++i) {
    // Blanks count only on the left: " -12" gives -12, while "12 " fails at its last character.
    if (!is_digit(field[i])) return std::nullopt;
    value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

// Not-a-number and infinity as the C library spells them, right-justified.
bool special_real(std::string_view field) {
  std::size_t i = field.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (field[i] == '-' || field[i] == '+') ++i;
  std::string word;
  // Setting bit 0x20 turns ASCII capitals into small letters, so "NaN" and "INF" match the words
  // below.
  for (; i < field.size(); ++i) word.push_back(static_cast<char>(field[i] | 0x20));
  return word == "nan" || word == "inf" || word == "infinity";
}

// A right-justified real with exactly one decimal, or asterisks when it did not fit.
bool real_field(std::string_view field) {
  const std::size_t n = field.size();
  if (all_asterisks(field)) return true;
  if (n >= 3 && field[n - 2] == '.' && is_digit(field[n - 1])) {
    // The part before the point must itself be an integer field: "   957.0" is checked as "
    // 957", and a field with only blanks before its point is refused.
    return integer_field(field.substr(0, n - 2)).has_value();
  }
  return special_real(field);
}

// Takes a 0-based position and gives 1-based columns, both ends included: position 6 with width 4
// reads "columns 7-10".
std::string columns(std::size_t pos, std::size_t width) {
  return "columns " + std::to_string(pos + 1) + "-" + std::to_string(pos + width);
}

[[noreturn]] void fault_at(std::string_view name, std::size_t line_number,
                           const std::string& what) {
  throw failure(std::string(name) + " line " + std::to_string(line_number) + ": " + what, false);
}

std::string describe(const ResultLayout& layout) {
  auto plural = [](int n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  return plural(layout.nspec, "data set") + " of " + plural(layout.nvalue, "value");
}

// Needs a line that already fits some layout, since it reads column 2 and the number field without
// checking the length. The number alone is not enough: a residue numbered 999 with another code is
// an ordinary residue line.
bool is_spare(std::string_view line) {
  return line[1] == 'Z' &&
         integer_field(line.substr(result_code_width, result_residue_width)) == 999;
}

std::string residue(char code, std::int32_t number) {
  return "residue " + std::to_string(number) + " (" + std::string(1, code) + ")";
}

// A layout of the first line's length, with the crosspeaks of the residue lines read under it.
// Layouts drop out at the first line they do not fit; of the last ones to drop out, the first
// names the fault, so that a fault is told under the layout that fits everything before it.
// A crosspeak field of asterisks fits a layout but allows no consensus: while other layouts are
// still alive it waits in `pending`, and it is told once this layout is the only one left.
struct Candidate {
  ResultLayout layout;
  std::vector<std::int32_t> peak;
  // Once false it stays false, and the crosspeaks are released at that moment.
  bool alive = true;
  // Holds the complete message with file and line, because by the time it is told the reader has
  // usually moved on to a later line.
  std::string pending;
};

struct RunsReader {
  std::optional<int> given_nspec;
  std::size_t nfiles = 0;
  std::vector<Candidate> candidates;
  bool started = false;       // the first line of all has chosen the candidates
  std::string length_source;  // the file of that line
  std::string first_name;     // the first file, whose residues the others must repeat
  ResultRuns runs;            // residues and run count; crosspeaks stay in the candidates
  // Must equal the sum of the peak sizes of the living candidates: keep_crosspeaks adds to it and
  // drop_misfits subtracts from it.
  std::size_t stored = 0;     // crosspeak fields kept, over all candidates
  bool tell_too_wide = true;  // false when only the layout is asked for
};

// Why `line` does not fit `layout`, or "".
std::string misfit(const RunsReader& r, std::string_view line, const ResultLayout& layout) {
  const std::size_t length = line_length(layout);
  // The length is tested first because field_fault cuts its fields without looking at the line's
  // end. All candidates share the first line's length, so a line of another length fits none of
  // them.
  if (line.size() != length) {
    return "the line has " + std::to_string(line.size()) + " characters, not " +
           std::to_string(length) + " as line 1 of " + r.length_source;
  }
  return field_fault(line, layout);
}

void choose_candidates(RunsReader& r, const LineReader& in, std::string_view line) {
  r.started = true;
  r.length_source = in.name;
  std::vector<ResultLayout> layouts = layouts_of_length(line.size());
  // A given number of data sets leaves at most one candidate, since the length and that number
  // together fix the number of values.
  if (r.given_nspec) {
    std::erase_if(layouts, [&](const ResultLayout& c) { return c.nspec != *r.given_nspec; });
  }
  if (layouts.empty()) {
    const std::string what = "a line of " + std::to_string(line.size()) + " characters ";
    fault_at(in.name, in.line_number,
             r.given_nspec ? what + "does not fit " + std::to_string(*r.given_nspec) + " data sets"
                           : what + "fits no layout of 6 + sets x (4 + 8 x values) characters");
  }
  for (const ResultLayout& layout : layouts) r.candidates.push_back({layout, {}, true, {}});
}

int alive_count(const RunsReader& r) {
  int n = 0;
  for (const Candidate& c : r.candidates) n += c.alive ? 1 : 0;
  return n;
}

// Does nothing while several layouts are alive, since the asterisks may belong to a layout that a
// later line rules out. It has to be called after each change to `alive` or `pending`.
void tell_pending(const RunsReader& r) {
  if (!r.tell_too_wide || alive_count(r) != 1) return;
  for (const Candidate& c : r.candidates) {
    if (c.alive && !c.pending.empty()) throw failure(c.pending, false);
  }
}

void drop_misfits(RunsReader& r, const LineReader& in, std::string_view line) {
  std::string first_fault;
  std::vector<Candidate*> dropped;
  bool any_left = false;
  for (Candidate& c : r.candidates) {
    if (!c.alive) continue;
    std::string fault = misfit(r, line, c.layout);
    if (fault.empty()) {
      any_left = true;
    } else {
      // Candidates run from the fewest data sets up, so when no layout survives the line, the
      // fault told is that of the smallest one still alive before it.
      if (dropped.empty()) first_fault = std::move(fault);
      dropped.push_back(&c);
    }
  }
  // Thrown before anything is marked as dropped. After a normal return at least one candidate is
  // alive and the line fits it, which read_file relies on.
  if (!any_left) fault_at(in.name, in.line_number, first_fault);
  for (Candidate* c : dropped) {
    c->alive = false;
    r.stored -= c->peak.size();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity for a
    // layout that is never used again.
    std::vector<std::int32_t>().swap(c->peak);
  }
  // Dropping the others may have left one layout whose asterisks were waiting.
  tell_pending(r);
}

void keep_crosspeaks(RunsReader& r, const LineReader& in, std::string_view line) {
  for (Candidate& c : r.candidates) {
    if (!c.alive) continue;
    const auto nspec = static_cast<std::size_t>(c.layout.nspec);
    // Tested before the fields are added, so the total over all living layouts never passes the
    // limit.
    if (r.stored + nspec > kMaxCrosspeakFields) {
      fault_at(in.name, in.line_number,
               "more than " + std::to_string(kMaxCrosspeakFields) +
                   " crosspeak fields in all files; too many runs or data sets for one consensus");
    }
    // The distance from one data set's crosspeak field to the next. With two values it is 4 + 2 x
    // 8 = 20, so the second set's field starts at position 6 + 20 = 26, column 27.
    const std::size_t block = peak_width + value_width * static_cast<std::size_t>(c.layout.nvalue);
    for (std::size_t k = 0; k < nspec; ++k) {
      const std::optional<std::int32_t> peak =
          integer_field(line.substr(head_width + k * block, peak_width));
      // Only the first such field of a layout is kept as its message. The line has already passed
      // field_fault, so a field that is no integer here consists of asterisks.
      if (!peak && c.pending.empty()) {
        c.pending =
            std::string(in.name) + " line " + std::to_string(in.line_number) +
            ": the crosspeak number of data set " + std::to_string(k + 1) +
            " was too wide for its field (****): the data set holds more than 999 crosspeaks, "
            "which a result file cannot number; no consensus can be formed with it";
      }
      // The 0 holds the place of a field of asterisks. Without it, later entries would shift,
      // because a crosspeak is found purely by its position: run, then residue, then data set.
      c.peak.push_back(peak.value_or(0));
    }
    r.stored += nspec;
  }
  tell_pending(r);
}

// After the first file: room for every run at once, so that no later growth needs twice the room;
// or the refusal, before the other files are read, when they would hold too many.
void reserve_runs(RunsReader& r, const LineReader& in) {
  for (Candidate& c : r.candidates) {
    if (!c.alive) continue;
    // For example, 500 residues with 10 data sets take 5000 fields a run, so 3355 runs fit into
    // the 16777216 allowed and 3356 are refused.
    const std::size_t want =
        r.nfiles * static_cast<std::size_t>(r.runs.nres) * static_cast<std::size_t>(c.layout.nspec);
    if (want > kMaxCrosspeakFields) {
      throw failure(std::to_string(r.nfiles) + " runs of " + std::to_string(r.runs.nres) +
                        " residues as in " + std::string(in.name) + " hold " +
                        std::to_string(want) + " crosspeak fields, more than the " +
                        std::to_string(kMaxCrosspeakFields) + " of one consensus",
                    false);
    }
    c.peak.reserve(want);
    break;  // the layout with the fewest data sets; the others are rarely still alive
  }
}

void read_file(RunsReader& r, LineReader& in) {
  // The run count goes up only at the end of this function, so it is 0 throughout the first file.
  const bool first = r.runs.nrun == 0;
  if (first) r.first_name = in.name;
  int nres_here = 0;
  std::optional<std::size_t> first_spare;
  std::string line;
  while (next_line(in, line)) {
    if (!r.started) choose_candidates(r, in, line);
    // Spare lines are checked too and can rule out a layout, although their crosspeaks are not
    // stored. Everything below depends on this call: it guarantees the line's length and a
    // readable residue number.
    drop_misfits(r, in, line);
    const char code = line[1];
    // Dereferenced without a test because a surviving layout means field_fault has accepted this
    // same field.
    const std::int32_t number =
        *integer_field(std::string_view(line).substr(result_code_width, result_residue_width));
    if (is_spare(line)) {
      if (!first_spare) first_spare = in.line_number;
      continue;
    }
    // Spare lines may only close a file. This also keeps residue i of the first file on its line i
    // + 1, as the mismatch message below assumes.
    if (first_spare)
      fault_at(in.name, in.line_number, "a residue line after the spare-crosspeak lines");
    const int i = nres_here++;
    if (first) {
      // runs.nres is still 0 during the first file, so the fixed limit applies here; later files
      // are held to the first file's count instead.
      if (i >= kMaxResidues) {
        fault_at(in.name, in.line_number,
                 "more than " + std::to_string(kMaxResidues) +
                     " residue lines; the program writes no more than that");
      }
      r.runs.code.push_back(code);
      r.runs.number.push_back(number);
    } else if (i >= r.runs.nres) {
      fault_at(in.name, in.line_number,
               residue(code, number) + " beyond the " + std::to_string(r.runs.nres) +
                   " residues of " + r.first_name);
    } else if (code != r.runs.code[i] || number != r.runs.number[i]) {
      fault_at(in.name, in.line_number,
               residue(code, number) + ", but line " + std::to_string(i + 1) + " of " +
                   r.first_name + " has " + residue(r.runs.code[i], r.runs.number[i]));
    }
    // Stored only after the residue has matched, so each file adds exactly one row per residue in
    // the first file's order.
    keep_crosspeaks(r, in, line);
  }
  // No line was returned at all. A file holding just a line feed does not come here: its empty
  // line is refused for its length.
  if (in.line_number == 0) {
    throw failure(std::string(in.name) +
                      ": the file is empty, not a result file (a run that was stopped "
                      "leaves its result file empty)",
                  false);
  }
  if (first) {
    r.runs.nres = nres_here;
    reserve_runs(r, in);
  } else if (nres_here < r.runs.nres) {
    fault_at(in.name, first_spare.value_or(in.line_number + 1),
             std::to_string(nres_here) + " residue lines, but " + r.first_name + " has " +
                 std::to_string(r.runs.nres) + "; " +
                 residue(r.runs.code[nres_here], r.runs.number[nres_here]) + " is missing");
  }
  ++r.runs.nrun;
}

ResultRuns finish(RunsReader& r) {
  std::vector<Candidate*> alive;
  for (Candidate& c : r.candidates) {
    if (c.alive) alive.push_back(&c);
  }
  // The files have been read in full, so nothing is left that could decide between the layouts.
  if (alive.size() > 1) {
    std::string list;
    for (const Candidate* c : alive) list += (list.empty() ? "" : ", ") + describe(c->layout);
    throw failure(
        "cannot tell the number of data sets: the lines fit " + list + "; give it with --sets N",
        false);
  }
  ResultRuns runs = std::move(r.runs);
  tell_pending(r);
  // No candidate exists only when there were no files; the result then has zero runs and an empty
  // layout.
  if (!alive.empty()) {
    runs.layout = alive[0]->layout;
    runs.peak = std::move(alive[0]->peak);
  }
  return runs;
}

std::string system_reason() {
  return std::strerror(errno);
}

}  // namespace

bool next_line(LineReader& in, std::string& line) {
  line.clear();
  bool got_any = false;
  while (true) {
    // Refills only when the buffer is used up, so a line may be pieced together over several
    // rounds. Once at_end is set, further calls return false without touching the source.
    if (in.begin == in.end && !in.at_end) {
      if (in.file == nullptr) {
        // Bytes in memory are copied as a whole in one go, hence at_end straight away.
        in.buffer.assign(in.memory.begin(), in.memory.end());
        in.end = in.buffer.size();
        in.at_end = true;
      } else {
        in.buffer.resize(65536);
        in.begin = 0;
        in.end = std::fread(in.buffer.data(), 1, in.buffer.size(), in.file);
        // A short read is not taken as the end; only a read of zero bytes is, and then an error is
        // told apart from the end of the file.
        if (in.end == 0) {
          if (std::ferror(in.file)) {
            throw failure("cannot read " + std::string(in.name) + ": " + system_reason(), false);
          }
          in.at_end = true;
        }
      }
    }
    if (in.begin == in.end) break;
    const char* from = in.buffer.data() + in.begin;
    const std::size_t avail = in.end - in.begin;
    const void* feed = std::memchr(from, '\n', avail);
    // Without a line feed the rest of the buffer is taken and the loop goes on. For "ab" and a
    // line feed, take is 2 and begin moves by 3.
    const std::size_t take = feed ? static_cast<const char*>(feed) - from : avail;
    got_any = true;
    if (line.size() + take > kMaxLine + 1) {  // + 1: the carriage return before the line feed
      fault_at(in.name, in.line_number + 1,
               "a line longer than " + std::to_string(kMaxLine) +
                   " characters; the program writes none, so this is not a result file");
    }
    line.append(from, take);
    in.begin += take + (feed ? 1 : 0);
    in.bytes += static_cast<std::int64_t>(take + (feed ? 1 : 0));
    if (in.bytes > kMaxFileBytes) {
      fault_at(in.name, in.line_number + 1,
               "more than " + std::to_string(kMaxFileBytes) + " bytes; not a result file");
    }
    if (feed) break;
  }
  if (!got_any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The check in the loop lets one extra character through for a carriage return; if that
  // character was something else, the line is refused here.
  if (line.size() > kMaxLine) {
    fault_at(in.name, in.line_number + 1,
             "a line longer than " + std::to_string(kMaxLine) +
                 " characters; the program writes none, so this is not a result file");
  }
  // Counted only once the line is complete, which is why the faults above name line_number + 1.
  ++in.line_number;
  return true;
}

std::vector<std::string> split_lines(std::string_view text) {
  LineReader in;
  in.name = "text";
  in.memory = text;
  std::vector<std::string> lines;
  std::string line;
  while (next_line(in, line)) lines.push_back(line);
  return lines;
}

std::vector<ResultLayout> layouts_of_length(std::size_t length) {
  if (length < head_width || (length - head_width) % peak_width != 0) return {};
  const std::size_t blocks = (length - head_width) / peak_width;  // nspec x (1 + 2 x nvalue)
  // The line is only a head, which stands for zero data sets.
  if (blocks == 0) return {{0, 0}};
  std::vector<ResultLayout> out;
  for (std::size_t nspec = 1; nspec <= blocks; ++nspec) {
    // One data set takes 1 + 2 x nvalue blocks, an odd number. A line of 42 characters has 9
    // blocks and gives 1 set of 4 values, 3 sets of 1 and 9 sets of none; 2 blocks in a set would
    // be half a value, so even quotients are skipped.
    if (blocks % nspec != 0 || (blocks / nspec) % 2 == 0) continue;
    out.push_back({static_cast<int>(nspec), static_cast<int>((blocks / nspec - 1) / 2)});
  }
  return out;
}

// The line must have exactly line_length(layout) characters. Fields are checked from left to
// right, so the fault returned is the leftmost one.
std::string field_fault(std::string_view line, const ResultLayout& layout) {
  if (line[0] != ' ') return "column 1: the residue code field does not start with a blank";
  const std::string_view number = line.substr(result_code_width, result_residue_width);
  if (!integer_field(number)) {
    return columns(result_code_width, result_residue_width) + ": residue number '" +
           std::string(number) + "' is not an integer";
  }
  std::size_t pos = head_width;
  for (int k = 1; k <= layout.nspec; ++k) {
    std::string_view peak = line.substr(pos, peak_width);
    // Asterisks pass here because they do fit the layout; keep_crosspeaks deals with their missing
    // number.
    if (!integer_field(peak) && !all_asterisks(peak)) {
      return columns(pos, peak_width) + ": crosspeak field '" + std::string(peak) +
             "' of data set " + std::to_string(k) + " is not an integer";
    }
    pos += peak_width;
    for (int j = 0; j < layout.nvalue; ++j, pos += value_width) {
      std::string_view value = line.substr(pos, value_width);
      if (!real_field(value)) {
        return columns(pos, value_width) + ": value field '" + std::string(value) +
               "' of data set " + std::to_string(k) + " is not a real with one decimal";
      }
    }
  }
  return {};
}

namespace {

ResultRuns read_texts(std::span<const ResultText> files, std::optional<int> given_nspec,
                      bool tell_too_wide) {
  RunsReader r;
  r.given_nspec = given_nspec;
  r.nfiles = files.size();
  r.tell_too_wide = tell_too_wide;
  for (const ResultText& file : files) {
    LineReader in;
    in.name = file.name;
    in.memory = file.text;
    read_file(r, in);
  }
  return finish(r);
}

}  // namespace

ResultRuns read_runs(std::span<const ResultText> files, std::optional<int> given_nspec) {
  return read_texts(files, given_nspec, true);
}

namespace {

// Closes the file when its scope ends, also when read_file throws. The pointer must not be null,
// so it is built only after the open has been checked.
struct FileCloser {
  std::FILE* file;
  ~FileCloser() { std::fclose(file); }
};

}  // namespace

ResultRuns read_result_files(std::span<const std::string> paths, std::optional<int> given_nspec) {
  RunsReader r;
  r.given_nspec = given_nspec;
  r.nfiles = paths.size();
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (std::size_t f = 0; f < paths.size(); ++f) {
    const std::string& path = paths[f];
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw failure("cannot open " + path + ": " + system_reason(), false);
    const FileCloser closer{file};
    struct stat st {};
    // Device and inode identify the file itself, so a second spelling of the path, a symbolic link
    // or a hard link to an earlier file is caught. Counting one run twice would distort a
    // consensus.
    if (fstat(fileno(file), &st) == 0) {
      for (std::size_t g = 0; g < seen.size(); ++g) {
        if (seen[g] == std::pair{st.st_dev, st.st_ino}) {
          throw failure(
              path + " is the same file as " + paths[g] + "; give each run's result file once",
              false);
        }
      }
      seen.emplace_back(st.st_dev, st.st_ino);
    }
    LineReader in;
    in.name = path;
    in.file = file;
    read_file(r, in);
  }
  return finish(r);
}

// Reads everything as read_runs does and throws for the same faults, except that a crosspeak field
// of asterisks is tolerated, since the layout is known without its number.
ResultLayout infer_layout(std::span<const ResultText> files, std::optional<int> given_nspec) {
  return read_texts(files, given_nspec, false).layout;
}

}  // namespace xpassign
