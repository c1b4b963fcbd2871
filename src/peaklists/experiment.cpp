/*
 * Turns the many spellings of an experiment into one enumerator and back into names. Text with
 * square brackets is parsed as a classification code; other text is reduced to a key of capital
 * letters and looked up in a table. File and frame names are first stripped to their telling part
 * and then take the same path. Whatever matches nothing ends as Experiment::Unknown rather than as
 * an error, so callers have to test for it.
 */
#include "peaklists/experiment.h"

#include <array>
#include <string>
#include <vector>

#include "peaklists/reader_text.h"

namespace xpassign::peaks {
namespace {

struct ExperimentNames {
  Experiment experiment;
  const char* option;
  const char* display;
};

// Serves the lookup by option and both name functions. The array size has to match the rows, since
// a spare slot would hold null name pointers.
constexpr std::array<ExperimentNames, 7> kExperiments{{
    {Experiment::Hsqc, "hsqc", "15N-HSQC"},
    {Experiment::Hnco, "hnco", "HNCO"},
    {Experiment::Hncaco, "hncaco", "HN(CA)CO"},
    {Experiment::Hnca, "hnca", "HNCA"},
    {Experiment::Hncoca, "hncoca", "HN(CO)CA"},
    {Experiment::Hncacb, "hncacb", "HNCACB"},
    {Experiment::Cbcaconh, "cbcaconh", "CBCA(CO)NH"},
}};

// Free text reduced to upper-case letters without the words that do not tell experiments apart.
struct TextKey {
  const char* key;
  Experiment experiment;
};

// Keys are compared whole, so HNCA does not catch HNCACB and the order of rows is free. Joined
// keys such as HSQCHMQC come from "HSQC/HMQC", where the slash does not end a word and is dropped
// as a non-letter.
constexpr std::array<TextKey, 22> kTextKeys{{
    {"HSQC", Experiment::Hsqc},         {"HMQC", Experiment::Hsqc},
    {"HSQCHMQC", Experiment::Hsqc},     {"HMQCHSQC", Experiment::Hsqc},
    {"NHSQC", Experiment::Hsqc},        {"HNHSQC", Experiment::Hsqc},
    {"TROSY", Experiment::Hsqc},        {"HSQCTROSY", Experiment::Hsqc},
    {"HNCO", Experiment::Hnco},         {"HNCACO", Experiment::Hncaco},
    {"HNCA", Experiment::Hnca},         {"HNCOCA", Experiment::Hncoca},
    {"HNCACB", Experiment::Hncacb},     {"CBCANH", Experiment::Hncacb},
    {"CBCAHN", Experiment::Hncacb},     {"HNCBCA", Experiment::Hncacb},
    {"CBCACONH", Experiment::Cbcaconh}, {"HNCOCACB", Experiment::Cbcaconh},
    {"CBCACOHN", Experiment::Cbcaconh}, {"HNCOCBCA", Experiment::Cbcaconh},
    {"CACBCONH", Experiment::Cbcaconh}, {"CACBNH", Experiment::Hncacb},
}};

// Expects upper case, which from_free_text provides.
bool is_dropped_word(const std::string& w) {
  static const std::array<const char*, 15> dropped{
      "2D",     "3D",    "1H",   "15N",  "13C",    "SPECTRUM", "EXPERIMENT", "BEST",
      "SOFAST", "PEAKS", "PEAK", "LIST", "PICKED", "FINAL",    "NEW"};
  for (const char* d : dropped) {
    if (w == d) return true;
  }
  return w.size() >= 3 && w.compare(w.size() - 3, 3, "MHZ") == 0;  // "800MHZ"
}

// Splits at blanks, hyphens, underscores and commas, drops the words that say nothing, and joins
// the letters of the rest. "3D HN(CO)CA" loses "3D", and "HN(CO)CA" becomes the key HNCOCA.
Experiment from_free_text(std::string_view text) {
  std::string upper = to_upper(text);
  std::string key, word;
  bool trosy = false, carbon = false;
  auto end_word = [&] {
    // Has to be noted before the word is filtered, because "13C" is itself a dropped word and
    // would leave no trace in the key.
    carbon = carbon || word == "13C" || word == "C13" || word.find("13C") != std::string::npos;
    for (const char* glued : {"1H15N", "15N"})  // "15NHSQC": the nucleus written onto the name
      if (word.size() > std::string_view(glued).size() && word.rfind(glued, 0) == 0)
        word.erase(0, std::string_view(glued).size());
    // Set aside because it can accompany another experiment: "TROSY HNCA" gives HNCA. Only when
    // nothing else remains does it become the key, which the table reads as an HSQC.
    if (word == "TROSY") {
      trosy = true;
    } else if (!is_dropped_word(word)) {
      for (char c : word) {
        // A word that is exactly "1H15N" is not erased above, so its letters HN stay: "1H15N HSQC"
        // gives HNHSQC, which has its own row.
        if (c >= 'A' && c <= 'Z') key += c;
      }
    }
    word.clear();
  };
  for (char c : upper) {
    if (is_blank(c) || c == '-' || c == '_' || c == ',') {
      end_word();
    } else {
      word += c;
    }
  }
  // The last word has no separator after it and would otherwise be lost.
  end_word();
  if (key.empty() && trosy) key = "TROSY";
  for (const TextKey& k : kTextKeys) {
    // A 13C HSQC is no 15N HSQC.
    if (key == k.key)
      return carbon && k.experiment == Experiment::Hsqc ? Experiment::Unknown : k.experiment;
  }
  return Experiment::Unknown;
}

// Classification codes name the observed nuclei in capitals and the relayed ones in lower case:
// H[N[CA]], H[N[co[CA]]], H[N[{CA|ca[Cali]}]], H[N[ca[CO]]], h{CA|Cca}coNH.
Experiment from_classification(std::string_view code) {
  std::vector<std::string> observed_carbons;
  bool nitrogen = false, relay_co = false, relay_ca = false, other_relay = false;
  std::size_t i = 0;
  while (i < code.size()) {
    std::size_t start = i;
    // A word ends where a lower-case letter meets a capital: "coNH" is the relay co, then NH.
    auto upper = [&](std::size_t k) { return code[k] >= 'A' && code[k] <= 'Z'; };
    auto lower = [&](std::size_t k) { return code[k] >= 'a' && code[k] <= 'z'; };
    // Only a lower-case letter followed by a capital breaks a word. A capital followed by lower
    // case does not, so "Cali" and "Cca" stay whole and count as observed carbons other than CA.
    while (i < code.size() && (upper(i) || lower(i)) && !(i > start && lower(i - 1) && upper(i)))
      ++i;
    if (i == start) {
      ++i;
      continue;
    }
    std::string word(code.substr(start, i - start));
    bool is_observed = word[0] >= 'A' && word[0] <= 'Z';
    if (is_observed) {
      if (word[0] == 'C')
        observed_carbons.push_back(word);
      else if (word.find('N') != std::string::npos)
        nitrogen = true;
      else if (word != "H")
        return Experiment::Unknown;
    } else if (word == "co") {
      relay_co = true;
    } else if (word == "ca") {
      relay_ca = true;
    } else if (word != "h") {
      // Any relay other than co, ca or h makes the whole code Unknown below.
      other_relay = true;
    }
  }
  if (!nitrogen || other_relay) return Experiment::Unknown;
  // Nitrogen without an observed carbon is an HSQC, but a relay through carbon that ends on no
  // observed carbon fits none of the experiments.
  if (observed_carbons.empty()) {
    return relay_co || relay_ca ? Experiment::Unknown : Experiment::Hsqc;
  }
  bool ca = false, co = false, other = false;
  for (const std::string& c : observed_carbons) {
    if (c == "CA")
      ca = true;
    else if (c == "CO")
      co = true;
    else
      other = true;
  }
  // From here on, CO must stand alone, and otherwise CA must be present without CO. H[N[co[CA]]]
  // has CA and the relay co, so it is Hncoca; h{CA|Cca}coNH adds the other carbon Cca and becomes
  // Cbcaconh.
  if (co && !ca && !other) return relay_ca ? Experiment::Hncaco : Experiment::Hnco;
  if (!ca || co) return Experiment::Unknown;
  if (relay_co) return other ? Experiment::Cbcaconh : Experiment::Hncoca;
  return other ? Experiment::Hncacb : Experiment::Hnca;
}

}  // namespace

Experiment experiment_from_option(std::string_view name) {
  for (const ExperimentNames& e : kExperiments) {
    if (equal_nocase(name, e.option)) return e.experiment;
  }
  return Experiment::Unknown;
}

Experiment experiment_from_text(std::string_view text) {
  text = trim(text);
  // Brackets are tested first because joining the letters would mislead: H[N[{CA|ca[Cali]}]] would
  // give HNCACACALI, which is no key.
  if (text.find('[') != std::string_view::npos) return from_classification(text);
  Experiment e = from_free_text(text);
  // A code without brackets, as in h{CA|Cca}coNH.
  if (e == Experiment::Unknown && text.find('{') != std::string_view::npos) {
    return from_classification(text);
  }
  return e;
}

// Strips in order the folder, the serial, the extension and the frame prefix.
// "cbca(co)nh_800MHz.list" leaves "cbca(co)nh_800MHz", whose second word is dropped, so the key is
// CBCACONH. A prefix left in place would add its own letters to the key.
Experiment experiment_from_name(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t quote = name.find('`');  // a serial: HNCA`1`
  if (quote != std::string_view::npos) name = name.substr(0, quote);
  const std::size_t dot = name.find_last_of('.');
  // A dot in first place starts the name rather than an extension, so that name stays whole.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  for (std::string_view prefix : {"nef_nmr_spectrum_", "spectral_peak_list_"})
    if (starts_with_nocase(name, prefix)) name.remove_prefix(prefix.size());
  return experiment_from_text(name);
}

const char* option_name(Experiment e) {
  for (const ExperimentNames& n : kExperiments) {
    if (n.experiment == e) return n.option;
  }
  return "unknown";
}

const char* display_name(Experiment e) {
  for (const ExperimentNames& n : kExperiments) {
    if (n.experiment == e) return n.display;
  }
  return "unknown";
}

int dimension_count(Experiment e) {
  if (e == Experiment::Unknown) return 0;
  return e == Experiment::Hsqc ? 2 : 3;
}

PeakList start_list(const std::string& file, Experiment e) {
  PeakList list;
  list.file = file;
  list.name = file;
  list.experiment = e;
  list.experiment_text = option_name(e);
  return list;
}

// The whole trimmed text has to match, in any case, so "HN" is a proton although it contains N,
// and empty text is Other.
Nucleus nucleus_from_text(std::string_view text) {
  std::string t = to_upper(trim(text));
  // Isotope codes as NEF writes them, the mass after the element as some programs do (H1), and
  // an axis named by its atom (HN, CA, CO).
  if (t == "1H" || t == "H" || t == "H1" || t == "HN") return Nucleus::H;
  if (t == "15N" || t == "N" || t == "N15") return Nucleus::N;
  if (t == "13C" || t == "C" || t == "C13" || t == "CA" || t == "CO" || t == "CB")
    return Nucleus::C;
  return Nucleus::Other;
}

const char* nucleus_name(Nucleus n) {
  switch (n) {
    case Nucleus::H:
      return "1H";
    case Nucleus::N:
      return "15N";
    case Nucleus::C:
      return "13C";
    case Nucleus::Other:
      break;
  }
  return "other";
}

// The limits are inclusive and a NaN fails them all. Carbon has two separate ranges, so 120 ppm is
// outside.
bool in_usual_range(Nucleus n, double v) {
  switch (n) {
    case Nucleus::H:
      return v >= -1 && v <= 15;
    case Nucleus::N:
      return v >= 95 && v <= 140;
    case Nucleus::C:
      return (v >= 8 && v <= 80) || (v >= 165 && v <= 185);
    case Nucleus::Other:
      break;
  }
  return false;
}

}  // namespace xpassign::peaks
