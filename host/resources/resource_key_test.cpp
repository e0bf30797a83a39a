#include "resource_key.h"

#include <gtest/gtest.h>

namespace kalemba {
namespace {

TEST(ResourceKey, KeyRule) {
  struct Case {
    std::string key;
    bool valid;
  };
  const Case cases[] = {
      {"whisper/ggml-small.bin", true},
      {"voices/fr.json", true},
      {"voices/fr.bin", true},
      {"a", true},
      {"a_b-c.d/0/z9", true},
      {"", false},
      {"Voices/fr.json", false},
      {"voices/FR.json", false},
      {"voices//fr.json", false},
      {"/voices/fr.json", false},
      {"voices/fr.json/", false},
      {"/", false},
      {"voices/.fr.json", false},
      {".hidden", false},
      {"..", false},
      {"voices/../../etc/passwd", false},
      {"../installed.json", false},
      {"voices/./fr.json", false},
      {"/etc/passwd", false},
      {"voices\\fr.json", false},
      {"..\\..\\x", false},
      {"c:/x", false},
      {"voices/fr json", false},
      {"voices/fr\tjson", false},
      {"voices/été.json", false},
      {std::string("voices/fr\0.json", 15), false},
      {"voices/fr.json\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_key(c.key), c.valid) << "key: " << c.key;
}

TEST(ResourceKey, ValidKeysMapUnderTheRootOneComponentAtATime) {
  const std::filesystem::path root = "/data/be.meltrova.kalemba/resources";
  auto model = key_path(root, "whisper/ggml-small.bin");
  ASSERT_TRUE(model.ok());
  EXPECT_EQ(model.value(), root / "whisper" / "ggml-small.bin");
  EXPECT_EQ(model.value().parent_path(), root / "whisper");

  auto bad = key_path(root, "../escape");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid_key");
}

TEST(ResourceKey, RootIsInsideTheDataFolderOrTheFolderError) {
  DataDirSource found = [] { return Result<std::filesystem::path>(std::filesystem::path("/home/u/.local/share/x")); };
  auto root = resources_root(found);
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(root.value(), std::filesystem::path("/home/u/.local/share/x/resources"));

  DataDirSource missing = [] { return Result<std::filesystem::path>(error("disk", "no per-user data folder")); };
  EXPECT_EQ(resources_root(missing).error(), "disk: no per-user data folder");
  // The key is judged first: a bad key is "invalid_key" even without a data folder.
  EXPECT_EQ(resource_file(missing, "Voices/fr.json").error(), "invalid_key");
  EXPECT_EQ(resource_file(missing, "voices/fr.json").error(), "disk: no per-user data folder");
}

}  // namespace
}  // namespace kalemba
