/*
 * Checks the key rule against a shared JSON table, then how keys become paths and which error
 * wins. Lambdas stand in for the data folder. Paths are only compared, so no resources folder has
 * to exist.
 */
#include "resource_key.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

namespace kalemba {
namespace {

// The table the release tool's test reads too, so that both sides keep one rule.
TEST(ResourceKey, KeyRuleOfTheSharedTable) {
  // Found beside this source through its compile-time path, so the source tree must be there when
  // the test runs.
  const auto table = std::filesystem::path(__FILE__).parent_path() / "resource_key_cases.json";
  std::ifstream in(table);
  ASSERT_TRUE(in) << table;
  const auto cases = nlohmann::json::parse(in).at("cases");
  // Without this, an emptied table would pass, because the loop would check nothing.
  ASSERT_GT(cases.size(), 30u);
  for (const auto& c : cases) {
    const std::string key = c.at("key").get<std::string>();
    EXPECT_EQ(is_valid_key(key), c.at("valid").get<bool>()) << "key: " << nlohmann::json(key).dump() << " ("
                                                           << c.at("why").get<std::string>() << ")";
  }
}

TEST(ResourceKey, ValidKeysMapUnderTheRootOneComponentAtATime) {
  const std::filesystem::path root = "/data/be.meltrova.kalemba/resources";
  auto model = key_path(root, "whisper/ggml-small.bin");
  ASSERT_TRUE(model.ok());
  EXPECT_EQ(model.value(), root / "whisper" / "ggml-small.bin");
  EXPECT_EQ(model.value().parent_path(), root / "whisper");

  // The component ".." begins with a dot, so the key is refused before any path is joined.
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
  // Lower case passes the rule, so the root is looked up and its error comes back unchanged.
  EXPECT_EQ(resource_file(missing, "voices/fr.json").error(), "disk: no per-user data folder");
}

}  // namespace
}  // namespace kalemba
