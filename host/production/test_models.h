// Tiny speech models for tests, written by tools/make-test-model.py: random weights and a
// decoder scripted to say a given phrase whatever it hears. Each phrase's model is one file,
// found (and on Linux generated) by the platform's side of the test support:
// test_models_linux_test.cpp and test_models_windows_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace kalemba {

// The model file's name for `phrase`: "says", the phrase's bytes in hex, ".bin".
inline std::string test_model_name(const std::string& phrase) {
  std::string name = "says";
  for (unsigned char c : phrase) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c);
    name += hex;
  }
  return name + ".bin";
}

// The file of the model saying `phrase` (made now where the platform can), with 150 encoder
// positions (3 s windows) to keep the tests quick; a failure is reported to the running test.
std::filesystem::path find_test_model(const std::string& phrase);

// The model saying `phrase` (an empty phrase: no segment at all), found once per process.
inline const std::filesystem::path& test_model(const std::string& phrase) {
  static std::mutex mutex;
  static std::map<std::string, std::filesystem::path> made;
  std::lock_guard lock(mutex);
  if (auto it = made.find(phrase); it != made.end()) return it->second;
  return made.emplace(phrase, find_test_model(phrase)).first->second;
}

inline std::string read_model_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Offsets inside a well-formed test model, found by walking its layout.
struct ModelLayout {
  static constexpr std::size_t kHeader = 4 + 11 * 4;  // magic and hyper-parameters
  static constexpr std::size_t kFtype = 4 + 10 * 4;
  std::size_t vocabulary = 0;    // the word count
  std::size_t first_tensor = 0;  // n_dims of the first tensor
  std::size_t first_name = 0;    // its name bytes (after n_dims, name length, type and dimensions)

  explicit ModelLayout(const std::string& bytes) {
    auto i32 = [&](std::size_t at) {
      std::int32_t v;
      std::memcpy(&v, bytes.data() + at, 4);
      return v;
    };
    const std::size_t filters = kHeader;
    vocabulary = filters + 8 + std::size_t(i32(filters)) * std::size_t(i32(filters + 4)) * 4;
    std::size_t at = vocabulary + 4;
    for (std::int32_t i = 0, n = i32(vocabulary); i < n; ++i) at += 4 + std::uint32_t(i32(at));
    first_tensor = at;
    first_name = at + 12 + 4 * std::size_t(i32(at));
  }
};

// A copy of `bytes` with the 32-bit little-endian value at `at` replaced.
inline std::string with_int32(std::string bytes, std::size_t at, std::int32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
  return bytes;
}

}  // namespace kalemba
