// The file rules that only Windows has: a file open elsewhere cannot be removed or replaced, and
// folder names ignore letter case.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "file_io.h"
#include "file_io_test.h"
#include "test_servers.h"

namespace kalemba {
namespace {

using testing_support::names_in;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

// A program that opens a file without letting others delete it (as the C runtime opens one)
// keeps its name in place: the fixed temporary cannot be made there, nor the target replaced.
// Either way the replacement fails as a disk error and leaves everything as it was.
TEST(AtomicFile, AFileHeldOpenElsewhereIsLeftAsItWas) {
  TempDir dir;
  const fs::path target = dir.path() / "installed.json";
  const fs::path temporary = dir.path() / "installed.json.tmp";
  write_file(target, "old");
  write_file(temporary, "someone else's");
  {
    std::ifstream holder(temporary, std::ios::binary);
    ASSERT_TRUE(holder.is_open());
    Status refused = replace_file(target, "new", std::nullopt, temporary);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("disk: ", 0), 0u) << refused.error();
  }
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(read_file(temporary), "someone else's");

  {
    std::ifstream reader(target, std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    Status refused = replace_file(target, "new");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("disk: ", 0), 0u) << refused.error();
  }
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"installed.json", "installed.json.tmp"}));
  ASSERT_TRUE(replace_file(target, "new").ok());  // once the reader is gone
  EXPECT_EQ(read_file(target), "new");
}

// Errors carry the system's message in UTF-8, without the line break Windows ends it with.
TEST(NativeFile, ErrorsAreTheSystemsMessage) {
  TempDir dir;
  for (const fs::path& missing : {dir.path() / "missing", dir.path() / "no folder" / "file"}) {
    auto opened = open_for_reading(missing);
    ASSERT_FALSE(opened.ok());
    const std::string& text = opened.error();
    EXPECT_EQ(text.rfind("disk: ", 0), 0u) << text;
    EXPECT_GT(text.size(), 8u) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("system error"), std::string::npos) << text;  // the message was found
  }
}

// Windows paths ignore letter case: two spellings of one folder share its lock.
TEST(FolderLock, OneFolderSpelledTwoWaysIsOneLock) {
  TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"Zoë") / fs::path(u8"Ressources");
  fs::create_directories(folder);
  std::atomic<bool> second_held{false};
  std::thread second;
  {
    FolderLock first(folder);
    second = std::thread([&] {
      FolderLock lock(dir.path() / fs::path(u8"ZOË") / fs::path(u8"ressources") / "");
      second_held = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(second_held);
  }
  second.join();
  EXPECT_TRUE(second_held);
}

}  // namespace
}  // namespace kalemba
