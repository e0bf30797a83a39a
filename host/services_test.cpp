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
  paths.remember("/home/ana/listes/mots.csv");
  EXPECT_TRUE(paths.allowed("/home/ana/listes/mots.csv"));
  EXPECT_TRUE(paths.allowed("/home/ana/listes/./mots.csv"));
  EXPECT_FALSE(paths.allowed("/home/ana/listes/../.bashrc"));
  EXPECT_FALSE(paths.allowed("/home/ana/.bashrc"));
  EXPECT_FALSE(paths.allowed("mots.csv"));
}

}  // namespace
}  // namespace kalemba
