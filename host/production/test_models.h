// Tiny speech models for tests, written by tools/make-test-model.py: random weights and a
// decoder scripted to say a given phrase whatever it hears. Each phrase's model is generated
// once into the temporary folder and reused by later test processes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace kalemba {

inline std::filesystem::path model_generator() {
  // This file lives in host/production/ of the source tree.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "tools" /
         "make-test-model.py";
}

// The model saying `phrase` (an empty phrase: no segment at all). 150 encoder positions (3 s
// windows) keep the tests quick.
inline const std::filesystem::path& test_model(const std::string& phrase) {
  static std::mutex mutex;
  static std::map<std::string, std::filesystem::path> made;
  std::lock_guard lock(mutex);
  if (auto it = made.find(phrase); it != made.end()) return it->second;

  std::string name = "says";
  for (unsigned char c : phrase) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c);
    name += hex;
  }
  const auto dir = std::filesystem::temp_directory_path() / "kalemba-test-models";
  const auto path = dir / (name + ".bin");
  const auto generator = model_generator();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  bool fresh = std::filesystem::exists(path, ec) &&
               std::filesystem::last_write_time(path, ec) >= std::filesystem::last_write_time(generator, ec);
  if (!fresh) {
    // Only the test's own phrases reach this command line; none holds a single quote.
    const std::string command = "python3 '" + generator.string() + "' '" + path.string() + "' --say '" +
                                phrase + "' --audio-ctx 150";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  return made.emplace(phrase, path).first->second;
}

}  // namespace kalemba
