/*
 * Reads a process's resident memory and condenses samples into a spread.
 */
#include "bench_figures.h"

#include <algorithm>
#include <fstream>

namespace bench {

long ResidentKb(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      // Skips the six characters of "VmRSS:"; stol passes over blanks and stops at the unit.
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) {
    return {};
  }
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

}  // namespace bench
