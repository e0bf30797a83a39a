// The file rules that only Linux has: permission bits and the umask, symbolic links, file-size limits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "file_io.h"
#include "file_io_test.h"
#include "install_record.h"
#include "test_servers.h"

namespace kalemba {
namespace {

using testing_support::names_in;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(AtomicFile, PlantedLinkAtTheFixedTemporaryNameIsNotFollowed) {
  TempDir dir;
  const fs::path victim = dir.path() / "elsewhere.txt";
  write_file(victim, "not to be touched");
  write_file(dir.path() / "installed.json", "{}");
  fs::create_symlink(victim, dir.path() / "installed.json.tmp");

  const InstallRecord record{{"voices/fr.json", {1, std::string(64, 'a')}}};
  ASSERT_TRUE(save_install_record(dir.path(), record).ok());
  EXPECT_EQ(read_file(victim), "not to be touched");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "installed.json"));
  EXPECT_EQ(load_install_record(dir.path()), record);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"elsewhere.txt", "installed.json"}));

  // A link that stays where the replaced file itself goes is replaced, not written through.
  fs::remove(dir.path() / "installed.json");
  fs::create_symlink(victim, dir.path() / "installed.json");
  ASSERT_TRUE(save_install_record(dir.path(), record).ok());
  EXPECT_EQ(read_file(victim), "not to be touched");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "installed.json"));
}

TEST(AtomicFile, AWriteThatFailsLeavesTheTargetAsItWasAndNoTemporary) {
  TempDir dir;
  const fs::path target = dir.path() / "notes.csv";

  // The write meets a file-size limit (EFBIG, as a full disk would give ENOSPC).
  write_file(target, "old");
  struct rlimit before {};
  getrlimit(RLIMIT_FSIZE, &before);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Status too_big = replace_file(target, std::string(4096, 'x'));
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error().rfind("disk: ", 0), 0u) << too_big.error();
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"notes.csv"}));
}

// Sets the umask for one scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(AtomicFile, ANewFileFollowsTheUmaskAReplacedOneKeepsItsModeGivenPermissionsWin) {
  TempDir dir;
  const fs::path secret = dir.path() / "private.csv";
  write_file(secret, "old");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(replace_file(secret, "new").ok());
  EXPECT_EQ(read_file(secret), "new");
  EXPECT_EQ(mode_of(secret), 0600u);

  for (auto [mask, expected] : {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}}) {
    Umask scoped(mask);
    const fs::path fresh = dir.path() / ("fresh-" + std::to_string(mask) + ".csv");
    ASSERT_TRUE(replace_file(fresh, "text").ok());
    EXPECT_EQ(mode_of(fresh), expected) << "umask " << std::oct << mask;
    // The format's fixed temporary name follows it too.
    ASSERT_TRUE(replace_file(dir.path() / "record.json", "{}", std::nullopt, dir.path() / "record.json.tmp").ok());
    EXPECT_EQ(mode_of(dir.path() / "record.json"), expected) << "umask " << std::oct << mask;
    fs::remove(dir.path() / "record.json");
  }

  // Given permissions hold whatever the umask, and whatever the replaced file's mode was.
  Umask open_to_all(0);
  const fs::path program = dir.path() / "program";
  ASSERT_TRUE(replace_file(program, "#!/bin/sh\n", fs::perms::owner_all | fs::perms::group_read).ok());
  EXPECT_EQ(mode_of(program), 0740u);
  fs::permissions(secret, fs::perms::all);
  ASSERT_TRUE(replace_file(secret, "newer", fs::perms::owner_read | fs::perms::owner_write).ok());
  EXPECT_EQ(mode_of(secret), 0600u);
}

// Private data is never readable by others, not even while the temporary is being written.
TEST(AtomicFile, GivenPermissionsAreSetBeforeAnythingIsWritten) {
  TempDir dir;
  Umask open_to_all(0);
  auto file = AtomicFile::create(dir.path() / "data.json", std::nullopt, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(mode_of(file.value().temporary()), 0600u);
}

TEST(AtomicFile, ALinkAtTheTargetIsReplacedAndWhatItPointsToIsLeftAlone) {
  TempDir dir;
  Umask usual(022);
  const fs::path elsewhere = dir.path() / "elsewhere.csv";
  write_file(elsewhere, "not mine to change");
  fs::permissions(elsewhere, fs::perms::owner_all | fs::perms::others_all);
  const fs::path link = dir.path() / "export.csv";
  fs::create_symlink(elsewhere, link);

  ASSERT_TRUE(replace_file(link, "exported").ok());
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(read_file(link), "exported");
  EXPECT_EQ(mode_of(link), 0644u);  // a new file's mode, not the mode of what the link named
  EXPECT_EQ(read_file(elsewhere), "not mine to change");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"elsewhere.csv", "export.csv"}));
}

// The journal appends to its file by name: a link planted there is refused, never written through.
TEST(NativeFile, AppendingRefusesALinkAtTheName) {
  TempDir dir;
  const fs::path victim = dir.path() / "elsewhere.txt";
  write_file(victim, "not to be touched");
  fs::create_symlink(victim, dir.path() / "journal");
  auto opened = open_for_append(dir.path() / "journal");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "disk: Too many levels of symbolic links");
  EXPECT_EQ(read_file(victim), "not to be touched");
}

}  // namespace
}  // namespace kalemba
