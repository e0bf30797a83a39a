#include "file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "install_record.h"
#include "test_servers.h"

namespace kalemba {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

// What a folder holds, by name: no temporary may be left behind.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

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

TEST(AtomicFile, FailureLeavesTheTargetAsItWasAndNoTemporary) {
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

  // The rename fails: a folder with content stands at the target's name.
  const fs::path folder_target = dir.path() / "taken";
  write_file(folder_target / "inside", "kept");
  Status refused = replace_file(folder_target, "new");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("disk: ", 0), 0u) << refused.error();
  EXPECT_EQ(read_file(folder_target / "inside"), "kept");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"notes.csv", "taken"}));

  // A file that is never committed goes away with its temporary.
  {
    auto abandoned = AtomicFile::create(target);
    ASSERT_TRUE(abandoned.ok()) << abandoned.error();
    ASSERT_TRUE(abandoned.value().write("half").ok());
    EXPECT_TRUE(fs::exists(abandoned.value().temporary()));
  }
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"notes.csv", "taken"}));
}

TEST(AtomicFile, ReplacedFileKeepsItsModeAndANewOneGetsTheUsualOne) {
  TempDir dir;
  const fs::path secret = dir.path() / "private.csv";
  write_file(secret, "old");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(replace_file(secret, "new").ok());
  EXPECT_EQ(read_file(secret), "new");
  EXPECT_EQ(mode_of(secret), 0600u);

  const fs::path fresh = dir.path() / "fresh.csv";
  ASSERT_TRUE(replace_file(fresh, "text").ok());
  EXPECT_EQ(mode_of(fresh), 0644u);

  const fs::path program = dir.path() / "program";
  ASSERT_TRUE(replace_file(program, "#!/bin/sh\n", fs::perms::owner_all | fs::perms::group_read).ok());
  EXPECT_EQ(mode_of(program), 0740u);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"fresh.csv", "private.csv", "program"}));
}

}  // namespace
}  // namespace kalemba
