// What the file tests of both systems share (test code only).
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kalemba::testing_support {

// What a folder holds, by name in UTF-8, sorted: no temporary may be left behind.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::u8string name = e.path().filename().u8string();
    out.emplace_back(name.begin(), name.end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace kalemba::testing_support
