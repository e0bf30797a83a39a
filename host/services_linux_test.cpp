// Services tests that need Linux: file names as bytes (Latin-1), permission bits and the umask,
// and the sound devices under /dev/snd.
#include "services_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "services.h"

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

}  // namespace
}  // namespace kalemba
