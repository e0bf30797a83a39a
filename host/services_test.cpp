#include "services.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kalemba {
namespace {

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TextFile, WritesUtf8WithoutBomAndReplacesAtomically) {
  auto dir = std::filesystem::temp_directory_path() / "kalemba-services-test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto target = dir / "liste.csv";
  ASSERT_TRUE(write_text_file(target, "old").ok());
  ASSERT_TRUE(write_text_file(target, "fr,en\nécole,school\n").ok());
  EXPECT_EQ(read(target), "fr,en\nécole,school\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left

  auto failed = write_text_file(dir / "missing-folder" / "x.csv", "x");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("disk: ", 0), 0u);
  std::filesystem::remove_all(dir);
}

TEST(TextFile, OnlyPathsTheSaveDialogReturned) {
  SavePaths paths;
  EXPECT_EQ(paths.remember("/home/ana/listes/mots.csv"), "/home/ana/listes/mots.csv");
  EXPECT_EQ(paths.chosen("/home/ana/listes/mots.csv"), std::filesystem::path("/home/ana/listes/mots.csv"));
  EXPECT_EQ(paths.chosen("/home/ana/listes/./mots.csv"), std::filesystem::path("/home/ana/listes/mots.csv"));
  EXPECT_FALSE(paths.chosen("/home/ana/listes/../.bashrc"));
  EXPECT_FALSE(paths.chosen("/home/ana/.bashrc"));
  EXPECT_FALSE(paths.chosen("mots.csv"));
}

TEST(TextFile, AFileNameInLatin1ReachesThePageAsUtf8AndLeadsBackToTheFile) {
  auto dir = std::filesystem::temp_directory_path() / "kalemba-services-latin1";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path latin1 = dir / "\xe9" "cole.csv";  // "école" in Latin-1
  SavePaths paths;
  std::string shown = paths.remember(latin1);
  EXPECT_EQ(shown, (dir / "\xef\xbf\xbd" "cole.csv").string());  // U+FFFD for the stray byte
  EXPECT_NO_THROW((void)Json::parse(json_text(Json(shown))));

  auto path = paths.chosen(shown);
  ASSERT_TRUE(path);
  ASSERT_TRUE(write_text_file(*path, "fr,en\n").ok());
  EXPECT_EQ(read(latin1), "fr,en\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kalemba
