#pragma once

#include <string>
#include <vector>

namespace bench {

// The resident memory of a process in KiB, from /proc/<pid>/status ("self" for this one); -1
// when it cannot be read.
long ResidentKb(const std::string& pid = "self");

// The median, lowest and highest of a set of figures (all 0 for none).
struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};
Spread SpreadOf(std::vector<double> values);

}  // namespace bench
