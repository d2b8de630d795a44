#pragma once

#include <string>
#include <vector>

namespace agent::posix {

// The null-terminated array of C strings that exec and posix_spawn take, pointing into
// `strings` (which must outlive it).
inline std::vector<char*> CStringArray(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const auto& s : strings) {
    pointers.push_back(const_cast<char*>(s.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace agent::posix
