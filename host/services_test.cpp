#include "services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kalemba {
namespace {

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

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

namespace kalemba {
namespace {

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
  std::ofstream(folder / "kalemba-backup-mine.txt") << "mine";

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
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"kalemba-backup-20261215-090000-000.json",
                                                        "kalemba-backup-20261215-100500-000.json",
                                                        "kalemba-backup-20261215-100500-001.json",
                                                        "kalemba-backup-mine.txt", "notes.txt"}));
  std::filesystem::remove_all(dir);
}

// Backups hold the learner's data: theirs alone whatever the umask; an export is a file the
// learner saves, with the mode their umask gives, and saved over a link it replaces the link.
TEST(AutomaticBackup, BackupsArePrivateAndExportsFollowTheUmask) {
  auto dir = std::filesystem::temp_directory_path() / "kalemba-modes-test";
  std::filesystem::remove_all(dir);
  const mode_t old_mask = ::umask(002);
  auto backup = keep_backup(dir / "backups", R"({"n":1})", std::chrono::system_clock::now());
  ASSERT_TRUE(backup.ok()) << backup.error();
  EXPECT_EQ(mode_of(backup.value()), 0600u);

  ASSERT_TRUE(write_text_file(dir / "liste.csv", "a,b\n").ok());
  EXPECT_EQ(mode_of(dir / "liste.csv"), 0664u);
  ::umask(077);
  ASSERT_TRUE(write_text_file(dir / "private.csv", "a,b\n").ok());
  EXPECT_EQ(mode_of(dir / "private.csv"), 0600u);
  ::umask(old_mask);

  std::ofstream(dir / "target.csv") << "untouched";
  std::filesystem::create_symlink(dir / "target.csv", dir / "link.csv");
  ASSERT_TRUE(write_text_file(dir / "link.csv", "exported").ok());
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.csv"));
  EXPECT_EQ(read(dir / "link.csv"), "exported");
  EXPECT_EQ(read(dir / "target.csv"), "untouched");
  std::filesystem::remove_all(dir);
}

TEST(SoundOutput, APlaybackDeviceOrASoundServerIsSoundNothingIsNone) {
  auto dir = std::filesystem::temp_directory_path() / "kalemba-sound-test";
  std::filesystem::remove_all(dir);
  const auto snd = dir / "snd";
  const auto runtime = dir / "run";
  std::filesystem::create_directories(snd);
  std::filesystem::create_directories(runtime / "pulse");
  // A capture device, the mixer and the timer play nothing.
  for (const char* name : {"controlC0", "pcmC0D0c", "timer", "seq"}) std::ofstream(snd / name) << "";
  EXPECT_EQ(sound_output_state(snd, nullptr, runtime), "none");
  EXPECT_EQ(sound_output_state(dir / "missing", nullptr, std::nullopt), "none");
  EXPECT_EQ(sound_output_state(snd, "", std::nullopt), "none");

  EXPECT_EQ(sound_output_state(snd, "tcp:speakers.local", std::nullopt), "present");
  std::ofstream(runtime / "pipewire-0") << "";
  EXPECT_EQ(sound_output_state(snd, nullptr, runtime), "present");
  std::filesystem::remove(runtime / "pipewire-0");
  std::ofstream(runtime / "pulse" / "native") << "";
  EXPECT_EQ(sound_output_state(snd, nullptr, runtime), "present");
  std::ofstream(snd / "pcmC1D3p") << "";
  EXPECT_EQ(sound_output_state(snd, nullptr, std::nullopt), "present");
  std::filesystem::remove_all(dir);
}

TEST(AutomaticBackup, RefusesWhatIsNotAJsonObjectAndReportsDiskFailures) {
  auto dir = std::filesystem::temp_directory_path() / "kalemba-backups-refused";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto now = std::chrono::system_clock::now();
  for (const char* contents : {"", "[1,2]", "{\"cut\":", "\"text\""}) {
    auto kept = keep_backup(dir / "backups", contents, now);
    ASSERT_FALSE(kept.ok()) << contents;
    EXPECT_EQ(kept.error(), "invalid_backup");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "backups"));

  std::ofstream(dir / "file") << "x";  // a file where the folder should be
  auto blocked = keep_backup(dir / "file" / "backups", "{}", now);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().rfind("disk: ", 0), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kalemba
