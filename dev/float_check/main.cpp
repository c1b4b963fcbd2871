// Checks the two real writers over every float bit pattern, and the reader's decimal-to-float
// conversion on random decimal texts around the midpoints between floats, against the exact
// big-integer reference of exact_decimal.h. Exit status 0 when everything matched.
//
//   float_check [--threads N] [--writers-only | --reader-only] [--reader-floats N] [--step K]
//
// --step K checks every K-th bit pattern only (a quick look; the default 1 checks all).
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "exact_decimal.h"
#include "io/number_text.h"

using namespace xpassign;
using namespace xpassign::float_check;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Gathers mismatches from all worker threads. fetch_add returns the count before the addition, so
// just the first 20 callers take the lock and store an example. The examples are read without the
// lock, once the threads have been joined.
struct Mismatches {
  std::mutex lock;
  std::atomic<std::uint64_t> count{0};
  std::vector<std::string> examples;
  void add(std::string what) {
    if (count.fetch_add(1) < 20) {
      std::lock_guard<std::mutex> g(lock);
      examples.push_back(std::move(what));
    }
  }
};

std::string hex(std::uint32_t bits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", bits);
  return buf;
}

bool check_writers(unsigned threads, std::uint64_t step) {
  const auto start = Clock::now();
  // Held in 64 bits because 2^32 does not fit the pattern type. For the same reason b below is 64
  // bits wide: it can pass the end of the last chunk instead of wrapping to 0.
  constexpr std::uint64_t kTotal = std::uint64_t{1} << 32;
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> done{0};
  Mismatches bad;
  auto work = [&] {
    std::string got;
    for (;;) {
      // Threads draw chunks from a shared counter until it passes the end, so a slow range delays
      // one thread and the others carry on with the rest.
      const std::uint64_t first = next.fetch_add(kChunk);
      if (first >= kTotal) return;
      // The step counts from the chunk's first pattern: K = 3 checks offsets 0, 3, 6 and so on,
      // and begins again at offset 0 in the next chunk.
      for (std::uint64_t b = first; b < first + kChunk; b += step) {
        const std::uint32_t bits = static_cast<std::uint32_t>(b);
        const float v = std::bit_cast<float>(bits);
        got.clear();
        append_free_form_real(got, v);
        std::string want = free_form_reference(bits);
        if (got != want) bad.add("free-form " + hex(bits) + ": [" + got + "] want [" + want + "]");
        got.clear();
        append_fixed_real(got, v, 8, 1);
        want = fixed_8_1_reference(bits);
        if (got != want) bad.add("field 8.1 " + hex(bits) + ": [" + got + "] want [" + want + "]");
      }
      const std::uint64_t d = done.fetch_add(kChunk) + kChunk;
      // Each finished chunk sees a different total, a multiple of 2^20, so every sixteenth of the
      // range is reported once, by whichever thread reaches it.
      if (d % (kTotal / 16) == 0) {
        std::printf("  writers: %3.0f%% of the patterns, %.0f s\n",
                    100.0 * double(d) / double(kTotal), seconds_since(start));
        std::fflush(stdout);
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  for (const auto& e : bad.examples) std::printf("  MISMATCH %s\n", e.c_str());
  std::printf("writers: %llu patterns x 2 writers, %llu mismatches, %.1f s on %u threads\n",
              static_cast<unsigned long long>(kTotal / step),
              static_cast<unsigned long long>(bad.count.load()), seconds_since(start), threads);
  return bad.count.load() == 0;
}

// The decimal digits (no leading zeros) and point of an exact value, written in one of the
// reader's notations.
std::string write_decimal(std::string g, int point, std::mt19937_64& rng) {
  if (g.empty()) g.assign(1, '0');
  // A negative point stands for zeros after the digits: 12 with point -3 becomes 12000.
  if (point < 0) {
    g.append(static_cast<std::size_t>(-point), '0');
    point = 0;
  }
  const int form = static_cast<int>(rng() % 4);
  // 125 with point 1 has x = 3 - 1 - 1 = 1, so form 2 writes 1.25e1 and form 3 writes 125e-1, with
  // a random exponent letter.
  const long long x = static_cast<long long>(g.size()) - 1 - point;  // exponent of the first digit
  std::string s;
  if (form <= 1) {  // positional, sometimes with leading and trailing zeros
    if (point == 0) {
      s = g;
      if (rng() % 2) s.push_back('.');
    } else if (static_cast<int>(g.size()) > point) {
      s.assign(g, 0, g.size() - point).push_back('.');
      s.append(g, g.size() - point);
    } else {
      // All digits lie behind the point, with zeros filling the gap: 5 with point 3 gives 0.005 or
      // .005.
      s.assign(rng() % 2 ? "0." : ".").append(point - g.size(), '0').append(g);
    }
    if (form == 1) {
      s.insert(0, "000");
      // Zeros may be added only behind a point, or they would change the value, so a text without
      // one gets its point here.
      s.append(s.find('.') == std::string::npos ? ".000" : "000");
    }
  } else {  // one digit before the point and an exponent, or all digits and an exponent
    const char letters[] = {'e', 'E', 'd', 'D'};
    const char letter = letters[rng() % 4];
    if (form == 2) {
      s.assign(g, 0, 1);
      if (g.size() > 1) s.append(".").append(g, 1);
      s.push_back(letter);
      s.append(x < 0 ? "-" : (rng() % 2 ? "+" : ""));
      s.append(std::to_string(x < 0 ? -x : x));
    } else {
      s.assign(g).push_back(letter);
      s.append(std::to_string(-static_cast<long long>(point)));
    }
  }
  if (rng() % 4 == 0) s.insert(s.begin(), '+');
  return s;
}

// Borrows from the right: trailing zeros become 9 and the digit before them goes down, as 1000
// becomes 999. A string of zeros alone would give the loop no digit to stop at.
std::string decrement(std::string n) {  // n > 0
  int i = static_cast<int>(n.size()) - 1;
  while (n[static_cast<std::size_t>(i)] == '0') n[static_cast<std::size_t>(i--)] = '9';
  --n[static_cast<std::size_t>(i)];
  const std::size_t first = n.find_first_not_of('0');
  return first == std::string::npos ? "" : n.substr(first);
}

// A text for the reader with the answer known from how the text was made, which lets the reference
// be checked too.
struct Probe {
  std::string text;
  int expect = 0;         // by construction: 0 none, 1 the float below, 2 above, 3 the even one
  std::uint32_t low = 0;  // the float below the midpoint the text was made from
};

// Texts around the midpoint above the float with bits `low`.
void make_probes(std::uint32_t low, std::mt19937_64& rng, std::vector<Probe>& out) {
  // The midpoint is an odd number of half steps, (2m + 1), so its digits are never all zero and
  // decrement may be applied to them.
  const std::uint32_t exponent = low >> 23;
  const std::uint32_t fraction = low & 0x7fffff;
  const Decimal mid = exponent == 0
                          ? exact_decimal(2 * fraction + 1, -150)
                          : exact_decimal(2 * (fraction | 0x800000) + 1, int(exponent) - 151);
  // The j extra zeros move the two near misses closer to the midpoint. For digits 75, point 2 and
  // j = 1 they are 0.7499 and 0.7501. The offset is far below the spacing of floats, so the
  // neighbour each rounds to is certain.
  const int j = static_cast<int>(rng() % 6);
  const std::string zeros(static_cast<std::size_t>(j), '0');
  out.push_back({write_decimal(mid.digits, mid.point, rng), 3, low});
  out.push_back(
      {write_decimal(decrement(mid.digits + zeros + "0") + "", mid.point + j + 1, rng), 1, low});
  out.push_back({write_decimal(mid.digits + zeros + "1", mid.point + j + 1, rng), 2, low});
  // Cut to fewer digits, or given random further digits: whatever they round to.
  const std::size_t keep = 1 + rng() % mid.digits.size();
  // Each digit cut from the end lowers the point by one. It falls below zero when integer digits
  // are cut, and write_decimal then puts zeros in their place.
  const int cut = static_cast<int>(mid.digits.size() - keep);
  out.push_back({write_decimal(mid.digits.substr(0, keep), mid.point - cut, rng), 0, low});
  std::string more = mid.digits;
  const int extra = 1 + static_cast<int>(rng() % 30);
  for (int i = 0; i < extra; ++i) more.push_back(static_cast<char>('0' + rng() % 10));
  out.push_back({write_decimal(more, mid.point + extra, rng), 0, low});
}

bool check_reader(unsigned threads, std::uint64_t nfloats) {
  const auto start = Clock::now();
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> texts{0};
  Mismatches bad;
  // Kept apart from bad so that an error in the reference is not taken for one in the reader;
  // either makes the run fail.
  Mismatches reference;
  constexpr std::uint64_t kBatch = 2000;
  auto work = [&] {
    std::vector<Probe> probes;
    for (;;) {
      const std::uint64_t first = next.fetch_add(kBatch);
      if (first >= nfloats) return;
      // Seeded from the batch's first index, so the texts do not depend on the number of threads
      // or on which one takes the batch.
      std::mt19937_64 rng(first * 2654435761u + 17);
      probes.clear();
      for (std::uint64_t i = first; i < first + kBatch && i < nfloats; ++i) {
        std::uint32_t low;
        // Of each 16 indices, three go to the edges of the range and 13 are spread over all finite
        // patterns. The midpoint above 0x7f7fffff is where the result passes to infinity.
        switch (i % 16) {
          case 0:
            low = 0x7f7fffff;
            break;  // the largest float
          case 1:
            low = static_cast<std::uint32_t>(rng() % 64);
            break;  // the smallest
          case 2:
            low = 0x00800000 - 1 - rng() % 64;
            break;  // where denormals end
          default:
            low = static_cast<std::uint32_t>(rng() % 0x7f800000u);
        }
        make_probes(low, rng, probes);
      }
      for (const Probe& p : probes) {
        // The reader's own conversion of one free-form word, without a channel.
        float got = 0.0f;
        // Every text made here is a valid number, so a refusal counts as a mismatch, and got is
        // not looked at.
        if (const std::string_view fault = parse_real(p.text, got); !fault.empty()) {
          bad.add("[" + p.text + "] stopped the reader: " + std::string(fault));
          continue;
        }
        std::string e_form = p.text;
        // strtod and strtof do not take d as an exponent letter and would stop before it.
        for (char& c : e_form) c = (c == 'd' || c == 'D') ? 'e' : c;
        // Going through double rounds twice and can miss by one float, which is close enough for a
        // starting point.
        const float hint = static_cast<float>(std::strtod(e_form.c_str(), nullptr));
        const float want = correctly_rounded(p.text, hint);
        // Comparing bits instead of floats also shows a zero of the wrong sign.
        const std::uint32_t g = std::bit_cast<std::uint32_t>(got);
        const std::uint32_t w = std::bit_cast<std::uint32_t>(want);
        if (g != w) bad.add("[" + p.text + "] read as " + hex(g) + ", want " + hex(w));
        // The reference against its own construction and against the C library's conversion.
        const std::uint32_t mag = w & 0x7fffffff;
        // Whichever of the two neighbours has low bit 0: for 0x7f7fffff it is 0x7f800000,
        // infinity.
        const std::uint32_t even = (p.low & 1) == 0 ? p.low : p.low + 1;
        // An expect of 0 makes no claim, so those texts are held against strtof alone.
        if ((p.expect == 1 && mag != p.low) || (p.expect == 2 && mag != p.low + 1) ||
            (p.expect == 3 && mag != even) ||
            w != std::bit_cast<std::uint32_t>(std::strtof(e_form.c_str(), nullptr))) {
          reference.add("[" + p.text + "] reference " + hex(w) +
                        " disagrees with construction or strtof");
        }
      }
      // Refused texts count as well. At five probes a float, the default of 1000000 floats gives
      // 5000000 texts.
      texts.fetch_add(probes.size());
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  for (const auto& e : bad.examples) std::printf("  MISMATCH %s\n", e.c_str());
  for (const auto& e : reference.examples) std::printf("  REFERENCE %s\n", e.c_str());
  std::printf(
      "reader: %llu decimal texts around %llu midpoints, %llu mismatches, %llu reference "
      "disagreements, %.1f s on %u threads\n",
      static_cast<unsigned long long>(texts.load()), static_cast<unsigned long long>(nfloats),
      static_cast<unsigned long long>(bad.count.load()),
      static_cast<unsigned long long>(reference.count.load()), seconds_since(start), threads);
  return bad.count.load() == 0 && reference.count.load() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // hardware_concurrency may return 0 when the number is not known.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  bool writers = true;
  bool reader = true;
  std::uint64_t reader_floats = 1000000;
  std::uint64_t step = 1;  // every pattern; a larger step samples for a quick look
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (a == "--writers-only") {
      reader = false;
    } else if (a == "--reader-only") {
      writers = false;
    } else if (a == "--step" && i + 1 < argc) {
      // A step of 0 would keep the loop in check_writers on one pattern for ever; a word that is
      // no number also ends up as 1.
      step = std::max<std::uint64_t>(1, std::strtoull(argv[++i], nullptr, 10));
    } else if (a == "--reader-floats" && i + 1 < argc) {
      reader_floats = std::strtoull(argv[++i], nullptr, 10);
    } else {
      // An option whose value is missing lands here too, because its i + 1 < argc test fails.
      std::fprintf(stderr,
                   "usage: float_check [--threads N] [--writers-only | --reader-only] "
                   "[--reader-floats N] [--step K]\n");
      return 2;
    }
  }
  bool ok = true;
  if (reader) ok = check_reader(threads, reader_floats) && ok;
  // The call stands to the left of &&, so the writers are checked even after the reader has
  // failed, and one run reports on both.
  if (writers) ok = check_writers(threads, step) && ok;
  std::printf("%s\n", ok ? "float check: every case matched" : "float check: MISMATCHES");
  return ok ? 0 : 1;
}
