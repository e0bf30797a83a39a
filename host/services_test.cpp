/*
 * Runs the text-file, save-dialog and backup services against real folders under the system's
 * temporary directory and compares the bytes and names found there. Times are passed in wherever a
 * test expects an exact backup name, so the results depend neither on the clock nor on the time
 * zone. Each test that touches the disk empties its own folder first and removes it at the end.
 */
#include "services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kalemba {
namespace {

// Binary mode keeps line endings as they were written. A file that cannot be opened reads as an
// empty string, so a comparison with expected text fails instead of throwing.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TextFile, WritesUtf8WithoutBomAndReplacesAtomically) {
  auto dir = std::filesystem::temp_directory_path() / "kalemba-services-test";
  // A failed ASSERT leaves the test before its last line, so an earlier run may have left files
  // that would upset the count below.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto target = dir / "liste.csv";
  ASSERT_TRUE(write_text_file(target, "old").ok());
  ASSERT_TRUE(write_text_file(target, "fr,en\nécole,school\n").ok());
  EXPECT_EQ(read(target), "fr,en\nécole,school\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left

  // The missing parent folder is not created, so the write fails. Only the "disk: " prefix is
  // compared, as the rest is the system's own wording.
  auto failed = write_text_file(dir / "missing-folder" / "x.csv", "x");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("disk: ", 0), 0u);
  std::filesystem::remove_all(dir);
}

TEST(TextFile, OnlyPathsTheSaveDialogReturned) {
  SavePaths paths;
  EXPECT_EQ(paths.remember("/home/ana/listes/mots.csv"), "/home/ana/listes/mots.csv");
  EXPECT_EQ(paths.chosen("/home/ana/listes/mots.csv"), std::filesystem::path("/home/ana/listes/mots.csv"));
  // Lookup is by normal form: "listes/./mots.csv" becomes "listes/mots.csv" and matches, while
  // "listes/../.bashrc" becomes "/home/ana/.bashrc", which was not remembered. A bare "mots.csv"
  // stays relative and matches nothing.
  EXPECT_EQ(paths.chosen("/home/ana/listes/./mots.csv"), std::filesystem::path("/home/ana/listes/mots.csv"));
  EXPECT_FALSE(paths.chosen("/home/ana/listes/../.bashrc"));
  EXPECT_FALSE(paths.chosen("/home/ana/.bashrc"));
  EXPECT_FALSE(paths.chosen("mots.csv"));
}

}  // namespace
}  // namespace kalemba

namespace kalemba {
namespace {

// Directory iteration has no set order, so the names are sorted before they are compared with a
// list.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveDialog, OffersCsvOrJsonOnly) {
  auto csv = save_dialog_options("mots.csv", "csv");
  ASSERT_TRUE(csv);
  EXPECT_EQ(csv->filter_name, "CSV");
  EXPECT_EQ(csv->extensions, std::vector<std::string>{"csv"});
  auto json = save_dialog_options("kalemba.json", "json");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->default_name, "kalemba.json");
  EXPECT_EQ(json->filter_name, "JSON");
  EXPECT_EQ(json->extensions, std::vector<std::string>{"json"});
  EXPECT_FALSE(save_dialog_options("x", "sh"));
  EXPECT_FALSE(save_dialog_options("x", ""));
}

TEST(AutomaticBackup, KeepsTheLastThreeAndLeavesOtherFilesAlone) {
  auto dir = std::filesystem::temp_directory_path() / "kalemba-backups-test";
  std::filesystem::remove_all(dir);
  auto folder = dir / "backups";  // created by the first backup
  const auto start = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours(10);

  auto first = keep_backup(folder, R"({"n":1})", start);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().filename(), "kalemba-backup-20261215-100000-000.json");
  EXPECT_EQ(read(first.value()), R"({"n":1})");
  std::ofstream(folder / "notes.txt") << "mine";
  // Has the prefix of a backup but not its ".json" ending, so pruning must pass it over.
  std::ofstream(folder / "kalemba-backup-mine.txt") << "mine";

  // With three kept, the fourth backup (10:04) removes the one of 10:00 and the fifth (10:05)
  // removes 10:02, leaving 10:03 to 10:05.
  for (int n = 2; n <= 5; ++n)
    ASSERT_TRUE(keep_backup(folder, "{\"n\":" + std::to_string(n) + "}", start + std::chrono::minutes(n)).ok());
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"kalemba-backup-20261215-100300-000.json",
                                                        "kalemba-backup-20261215-100400-000.json",
                                                        "kalemba-backup-20261215-100500-000.json",
                                                        "kalemba-backup-mine.txt", "notes.txt"}));
  EXPECT_EQ(read(folder / "kalemba-backup-20261215-100500-000.json"), R"({"n":5})");

  // Two in the same millisecond: the second takes the next one and the first stays.
  auto again = keep_backup(folder, R"({"n":6})", start + std::chrono::minutes(5));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().filename(), "kalemba-backup-20261215-100500-001.json");
  EXPECT_EQ(read(folder / "kalemba-backup-20261215-100500-000.json"), R"({"n":5})");

  // A clock set back: the new backup is kept all the same, with the two latest names.
  auto earlier = keep_backup(folder, R"({"n":7})", start - std::chrono::hours(1));
  ASSERT_TRUE(earlier.ok());
  // Before this call 10:04 and the two of 10:05 remained. The new file is set aside before the
  // others are counted, so two of those stay and 10:04 goes, though 09:00 sorts first.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"kalemba-backup-20261215-090000-000.json",
                                                        "kalemba-backup-20261215-100500-000.json",
                                                        "kalemba-backup-20261215-100500-001.json",
                                                        "kalemba-backup-mine.txt", "notes.txt"}));
  std::filesystem::remove_all(dir);
}

// The name is the UTC date and time to the millisecond, on a leap day, just before 1970 and past
// the end of a 32-bit time.
TEST(AutomaticBackup, NamesAreTheUtcDateAndTimeToTheMillisecond) {
  using namespace std::chrono;
  auto dir = std::filesystem::temp_directory_path() / "kalemba-backup-names";
  std::filesystem::remove_all(dir);
  const struct {
    system_clock::time_point at;
    const char* name;
  } cases[] = {
      {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms, "kalemba-backup-20240229-235959-999.json"},
      {sys_days{1970y / January / 1} - 1ms, "kalemba-backup-19691231-235959-999.json"},
      {sys_days{2038y / January / 19} + 3h + 14min + 8s + 7ms, "kalemba-backup-20380119-031408-007.json"},
  };
  for (const auto& c : cases) {
    // Ten is more than the number of cases, so no file is pruned while the names are checked. One
    // millisecond before 1970 is a negative count; rounding down puts it on 31 December 1969 at
    // 23:59:59.999.
    auto kept = keep_backup(dir, "{}", c.at, /*keep=*/10);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept.value().filename(), c.name);
  }
  std::filesystem::remove_all(dir);
}

TEST(AutomaticBackup, RefusesWhatIsNotAJsonObjectAndReportsDiskFailures) {
  auto dir = std::filesystem::temp_directory_path() / "kalemba-backups-refused";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto now = std::chrono::system_clock::now();
  // The empty and the cut-off text do not parse; the array and the string do, but are not objects.
  // Both kinds get the same answer.
  for (const char* contents : {"", "[1,2]", "{\"cut\":", "\"text\""}) {
    auto kept = keep_backup(dir / "backups", contents, now);
    ASSERT_FALSE(kept.ok()) << contents;
    EXPECT_EQ(kept.error(), "invalid_backup");
  }
  // Contents are checked before the folder is created, so a refusal leaves nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(dir / "backups"));

  std::ofstream(dir / "file") << "x";  // a file where the folder should be
  auto blocked = keep_backup(dir / "file" / "backups", "{}", now);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().rfind("disk: ", 0), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kalemba
