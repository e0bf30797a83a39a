// What the learner-data journal's tests of both systems share (test code only).
#pragma once

#include <gtest/gtest.h>

#include <sstream>

#include "bridge.h"
#include "resources/file_io.h"
#include "storage_journal.h"

namespace kalemba::testing_support {

// The JSON text of a string, as the page sends keys and values.
inline std::string lit(std::string_view s) { return Json(s).dump(); }
inline StorageChange set(std::string_view key, std::string_view value, std::uint64_t seq) { return {lit(key), lit(value), seq}; }
inline StorageChange removed(std::string_view key, std::uint64_t seq) { return {lit(key), std::nullopt, seq}; }
inline JournalValue value(std::string_view v, std::uint64_t seq) { return {seq, lit(v)}; }

// Every line of the file ends with its newline and decodes.
inline void expect_whole_lines(const std::filesystem::path& file) {
  std::string text = read_whole_file(file).value_or("");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(Json::parse(line, nullptr, false).is_discarded()) << line.substr(0, 80);
}

}  // namespace kalemba::testing_support
