// The instance lock on Linux: flock on a file in the data folder, the holder's process number
// written into it, and file systems without locks.
#include "instance_lock_linux.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "resources/test_servers.h"

namespace kalemba {
namespace {

using testing_support::TempDir;

std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two open files of the same lock conflict as two processes do.
TEST(InstanceLock, TheFirstHoldsItAndASecondStartIsToldWhoHasIt) {
  TempDir dir;
  const auto file = dir.path() / "instance.lock";
  auto first = take_instance_lock(file);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().outcome, InstanceLock::Outcome::held);
  EXPECT_EQ(contents(file), std::to_string(::getpid()) + "\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto second = take_instance_lock(file);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value().outcome, InstanceLock::Outcome::held_by_another);
  EXPECT_EQ(second.value().fd, InstanceLock::kNoHandle);
  const std::string pid = std::to_string(::getpid());
  EXPECT_NE(second.value().message.find("Kalemba est déjà ouvert (processus " + pid + ")"), std::string::npos)
      << second.value().message;
  EXPECT_NE(second.value().message.find(dir.path().string()), std::string::npos);
  EXPECT_EQ(contents(file), pid + "\n");  // the holder's number stays

  release_instance_lock(first.value().fd);  // the first ends: the next start holds it
  auto third = take_instance_lock(file);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third.value().outcome, InstanceLock::Outcome::held);
  release_instance_lock(third.value().fd);
}

TEST(InstanceLock, AFileSystemWithoutLocksStartsWithAWarningOtherFailuresAreDiskErrors) {
  TempDir dir;
  const auto file = dir.path() / "instance.lock";
  auto no_locks = take_instance_lock(file, [](int, int) {
    errno = ENOLCK;
    return -1;
  });
  ASSERT_TRUE(no_locks.ok()) << no_locks.error();
  EXPECT_EQ(no_locks.value().outcome, InstanceLock::Outcome::file_system_unable);
  EXPECT_GE(no_locks.value().fd, 0);
  EXPECT_EQ(no_locks.value().message.rfind("attention : ", 0), 0u) << no_locks.value().message;
  release_instance_lock(no_locks.value().fd);

  auto other = take_instance_lock(file, [](int, int) {
    errno = EBADF;
    return -1;
  });
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().rfind("disk: ", 0), 0u);
  EXPECT_EQ(take_instance_lock(dir.path() / "missing" / "instance.lock").error().rfind("disk: ", 0), 0u);
}

}  // namespace
}  // namespace kalemba
