#include "prepare/tolerances.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xpassign::prepare {

namespace {

// A tolerance: a plain positive decimal number below 100 ppm.
bool parse_value(const std::string& text, double& value) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (!(c >= '0' && c <= '9') && c != '.') return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && value > 0.0 && value < 100.0;
}

constexpr int kMinSamples = 10;

std::string estimated_text(std::size_t count, double spread) {
  char text[96];
  std::snprintf(text, sizeof text, "estimated from %zu pairs (spread %.4f ppm)", count, spread);
  return text;
}

}  // namespace

bool parse_tolerances(const std::string& text, GivenTolerances& out, std::string& message) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const std::size_t eq = item.find('=');
    double value = 0.0;
    const std::string key = eq == std::string::npos ? item : item.substr(0, eq);
    std::optional<double>* slot = key == "H" || key == "h"   ? &out.h
                                  : key == "N" || key == "n" ? &out.n
                                  : key == "C" || key == "c" ? &out.c
                                                             : nullptr;
    if (!slot || eq == std::string::npos || !parse_value(item.substr(eq + 1), value)) {
      message =
          "expected NUCLEUS=PPM items (H, N or C, a positive number below 100) separated "
          "by commas, as in H=0.03,N=0.3,C=0.3";
      return false;
    }
    *slot = value;
    start = end + 1;
  }
  return true;
}

double robust_sd(std::vector<double> values) {
  if (values.empty()) return NAN;
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
  };
  const double centre = median(values);
  for (double& v : values) v = std::fabs(v - centre);
  return 1.4826 * median(values);
}

void estimate_amide(const std::vector<peaks::PeakList>& lists, const GivenTolerances& given,
                    ToleranceChoice& choice) {
  const RootDeviations d = root_deviations(lists, choice.tol);
  auto pick = [&](const std::optional<double>& g, const std::vector<double>& dev, double low,
                  double high, double& tol, std::string& how) {
    if (g) {
      tol = *g, how = "given";
    } else if (dev.size() >= kMinSamples) {
      const double spread = robust_sd(dev);
      tol = std::clamp(1.5 * spread, low, high);
      how = estimated_text(dev.size(), spread);
    } else {
      how = "default (too few peaks to estimate from)";
    }
  };
  pick(given.h, d.dh, 0.005, 0.1, choice.tol.h, choice.how[0]);
  pick(given.n, d.dn, 0.05, 1.0, choice.tol.n, choice.how[1]);
}

void estimate_carbon(const std::vector<double>& differences, const GivenTolerances& given,
                     ToleranceChoice& choice) {
  if (given.c) {
    choice.tol.c = *given.c, choice.how[2] = "given";
  } else if (differences.size() >= kMinSamples) {
    const double spread = robust_sd(differences) / std::sqrt(2.0);
    choice.tol.c = std::clamp(3.0 * spread, 0.05, 1.0);
    choice.how[2] = estimated_text(differences.size(), spread);
  } else {
    choice.how[2] = "default (too few carbons seen twice to estimate from)";
  }
}

}  // namespace xpassign::prepare
