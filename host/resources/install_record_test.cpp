/*
 * Checks the record's text form and its decoding first, then loading, saving, updating and listing
 * on real files. Each test that touches the disk works in its own temporary folder. Several tests
 * put a folder where a file is expected, which makes reading or writing fail without depending on
 * access rights.
 */
#include "install_record.h"

#include <gtest/gtest.h>

#include <thread>

#include "test_servers.h"

namespace kalemba {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The parentheses matter: they give 64 copies of the letter, while braces would make a string of
// two characters.
const std::string kA(64, 'a');
const std::string kB(64, 'b');

TEST(InstallRecord, TextLayout) {
  EXPECT_EQ(install_record_text({}), "{}");
  EXPECT_EQ(install_record_text({{"voices/fr.json", {3, kA}}}),
            "{\n"
            "  \"voices/fr.json\": {\n"
            "    \"version\": 3,\n"
            "    \"sha256\": \"" + kA + "\"\n"
            "  }\n"
            "}");
  // Two entries show the comma between them and the map's order by key. 4294967295 is the largest
  // version that fits the field.
  EXPECT_EQ(install_record_text({{"voices/fr.json", {3, kA}}, {"whisper/ggml-small.bin", {4294967295u, kB}}}),
            "{\n"
            "  \"voices/fr.json\": {\n"
            "    \"version\": 3,\n"
            "    \"sha256\": \"" + kA + "\"\n"
            "  },\n"
            "  \"whisper/ggml-small.bin\": {\n"
            "    \"version\": 4294967295,\n"
            "    \"sha256\": \"" + kB + "\"\n"
            "  }\n"
            "}");
}

TEST(InstallRecord, WrittenTextReadsBackAsTheSameRecord) {
  // The versions cover both ends of the range, 0 and 4294967295. The digest with quotes and a line
  // break is no real digest; it reads back only if the writer escapes strings.
  const InstallRecord records[] = {
      {},
      {{"voices/fr.json", {0, kA}}},
      {{"voices/fr.json", {1, kA}}, {"voices/fr.bin", {2, kB}}, {"whisper/ggml-small.bin", {4294967295u, "odd \"text\"\n"}}},
  };
  for (const auto& record : records) {
    auto back = decode_install_record(install_record_text(record));
    ASSERT_TRUE(back.has_value()) << install_record_text(record);
    EXPECT_EQ(*back, record);
  }
}

TEST(InstallRecord, ReadWholeOrNotAtAll) {
  struct Case {
    const char* text;
    bool decodes;
  };
  // Unknown fields such as `note` and white space around the object are accepted. 4294967296 is
  // one more than a version can hold. In the case with `a` and `b`, the sound `a` is refused along
  // with the bad `b`, since no partial record is returned.
  const Case cases[] = {
      {"{}", true},
      {" \n\t{ \"a\": {\"version\": 1, \"sha256\": \"x\", \"note\": true} } \n", true},
      {"[]", false},
      {"{", false},
      {"", false},
      {"null", false},
      {R"({"a": {"version": "1", "sha256": "x"}})", false},
      {R"({"a": {"version": -1, "sha256": "x"}})", false},
      {R"({"a": {"version": 4294967296, "sha256": "x"}})", false},
      {R"({"a": {"version": 1.5, "sha256": "x"}})", false},
      {R"({"a": {"sha256": "x"}})", false},
      {R"({"a": {"version": 1}})", false},
      {R"({"a": {"version": 1, "sha256": 5}})", false},
      {R"({"a": 1})", false},
      {R"({"a": {"version": 1, "sha256": "x"}, "b": {"version": "2", "sha256": "y"}})", false},
      {R"({"a": {"version": 1, "sha256": "x"}} trailing)", false},
      {R"({"a": {"version": 1, "sha256": "x"}}{})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_install_record(c.text).has_value(), c.decodes) << c.text;
}

TEST(InstallRecord, SaveReplacesTheFileAndLeavesNoTemporary) {
  TempDir dir;
  const InstallRecord first{{"voices/fr.json", {1, kA}}};
  const InstallRecord second{{"voices/fr.json", {2, kB}}, {"voices/en.json", {1, kA}}};
  ASSERT_TRUE(save_install_record(dir.path(), first).ok());
  // The second save must replace the whole record and not merge into it, so the file is compared
  // with the text of `second` alone.
  ASSERT_TRUE(save_install_record(dir.path(), second).ok());
  EXPECT_EQ(read_file(dir.path() / "installed.json"), install_record_text(second));
  EXPECT_FALSE(fs::exists(dir.path() / "installed.json.tmp"));
  EXPECT_EQ(load_install_record(dir.path()), second);
}

TEST(InstallRecord, UnreadableOrMalformedRecordLoadsEmpty) {
  TempDir dir;
  EXPECT_TRUE(load_install_record(dir.path()).empty());  // missing
  // The first entry is sound and the second has a string as its version, so a loader that kept
  // what it could would return one entry here.
  write_file(dir.path() / "installed.json", R"({"voices/fr.json": {"version": 1, "sha256": "x"}, "bad": {"version": "2"}})");
  EXPECT_TRUE(load_install_record(dir.path()).empty());
  // The file has to go first, as a folder cannot be created under a name that a file holds.
  fs::remove(dir.path() / "installed.json");
  fs::create_directory(dir.path() / "installed.json");  // a folder of that name
  EXPECT_TRUE(load_install_record(dir.path()).empty());
}

TEST(InstallRecord, SaveFailureIsADiskErrorAndKeepsTheOldRecord) {
  TempDir dir;
  const InstallRecord old{{"voices/fr.json", {1, kA}}};
  ASSERT_TRUE(save_install_record(dir.path(), old).ok());
  // Writing fails at this folder, before any rename, which is why the old record must still load
  // below.
  fs::create_directory(dir.path() / "installed.json.tmp");  // the temporary cannot be written
  auto saved = save_install_record(dir.path(), {{"voices/fr.json", {2, kB}}});
  ASSERT_FALSE(saved.ok());
  // rfind with position 0 tests for a prefix; the rest of the message is left open.
  EXPECT_EQ(saved.error().rfind("disk: ", 0), 0u) << saved.error();
  EXPECT_EQ(load_install_record(dir.path()), old);
}

TEST(InstallRecord, UpdatesMadeAtTheSameTimeAreAllKept) {
  TempDir dir;
  constexpr int kWriters = 24;
  std::vector<std::thread> writers;
  // `i` is captured by value because the loop goes on changing it while the threads run. The
  // folder is captured by reference, which holds because the threads are joined before the test
  // ends.
  for (int i = 0; i < kWriters; ++i)
    writers.emplace_back([&, i] {
      auto done = update_install_record(dir.path(), [i](InstallRecord& r) {
        // Each writer adds a key of its own, so a lost update shows as fewer than 24 entries, and
        // the loop at the end names the missing one.
        r["voices/k" + std::to_string(i) + ".json"] = Installed{static_cast<std::uint32_t>(i), kA};
      });
      EXPECT_TRUE(done.ok());
    });
  for (auto& w : writers) w.join();
  auto record = load_install_record(dir.path());
  EXPECT_EQ(record.size(), static_cast<std::size_t>(kWriters));
  for (int i = 0; i < kWriters; ++i) EXPECT_EQ(record.count("voices/k" + std::to_string(i) + ".json"), 1u) << i;
}

TEST(InstalledResources, OnlyValidKeysWhoseFileIsInPlace) {
  TempDir dir;
  // The listing looks in this folder below the data folder, so the record and the files are placed
  // here.
  const fs::path root = dir.path() / "resources";
  DataDirSource data_dir = [&] { return Result<fs::path>(dir.path()); };
  EXPECT_EQ(installed_resources(data_dir), Json::object());  // nothing yet, not even the root

  fs::create_directories(root);
  write_file(root / "voices/fr.json", "{}");
  // This file does exist, so its entry is left out of the listing because of the key and not for
  // want of a file.
  write_file(root / "Voices/en.json", "{}");
  fs::create_directories(root / "voices/it.json");
  // Of the four entries only voices/fr.json has both a valid key and a regular file, so it alone
  // is expected back.
  ASSERT_TRUE(save_install_record(root, {{"voices/fr.json", {2, kA}},
                                         {"voices/de.json", {1, kB}},    // file deleted
                                         {"voices/it.json", {1, kB}},    // a folder
                                         {"Voices/en.json", {1, kB}}})   // invalid key
                  .ok());
  EXPECT_EQ(installed_resources(data_dir), Json::parse(R"({"voices/fr.json":{"version":2,"sha256":")" + kA + R"("}})"));

  // Valid JSON of the wrong type: the listing becomes empty although voices/fr.json is still in
  // place.
  write_file(root / "installed.json", "[]");
  EXPECT_EQ(installed_resources(data_dir), Json::object());

  DataDirSource unknown = [] { return Result<fs::path>(error("disk", "no per-user data folder")); };
  EXPECT_EQ(installed_resources(unknown), Json::object());
}

}  // namespace
}  // namespace kalemba
