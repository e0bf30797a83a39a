#include "instance_lock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace kalemba {
namespace {

// A lock file path of its own for each test run; the folder need not exist, as no file is made.
std::filesystem::path lock_in(const std::wstring& folder) {
  return std::filesystem::temp_directory_path() / (L"kalemba-lock-" + std::to_wstring(GetCurrentProcessId())) /
         folder / L"instance.lock";
}

TEST(InstanceLock, ASecondTakeIsRefusedWhileTheFirstHoldsItAndSucceedsAfterRelease) {
  const auto file = lock_in(L"Zoë-李");
  auto first = take_instance_lock(file);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().outcome, InstanceLock::Outcome::held);
  EXPECT_NE(first.value().fd, InstanceLock::kNoHandle);

  auto second = take_instance_lock(file);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value().outcome, InstanceLock::Outcome::held_by_another);
  EXPECT_EQ(second.value().fd, InstanceLock::kNoHandle);
  // The folder is named in UTF-8; a mutex cannot tell which process holds it.
  const std::u8string folder = file.parent_path().u8string();
  const std::string expected = "Kalemba est déjà ouvert avec le dossier de données " + std::string(folder.begin(), folder.end()) + ",";
  EXPECT_NE(second.value().message.find(expected), std::string::npos) << second.value().message;
  EXPECT_NE(second.value().message.find("Zoë-李"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));  // nothing is made on disk

  release_instance_lock(first.value().fd);  // the first ends: the next start holds it
  auto third = take_instance_lock(file);
  ASSERT_TRUE(third.ok()) << third.error();
  EXPECT_EQ(third.value().outcome, InstanceLock::Outcome::held);
  release_instance_lock(third.value().fd);
}

// Windows names a folder without regard to letter case, so two spellings that differ only there
// are one instance; every other character counts.
TEST(InstanceLock, OneInstancePerFolderLetterCaseIgnored) {
  const struct {
    const wchar_t* first;
    const wchar_t* second;
    bool same_folder;
  } cases[] = {
      {L"Kalemba", L"KALEMBA", true},
      {L"Zoë", L"ZOË", true},
      {L"données\\sous", L"DONNÉES/Sous", true},
      {L"Zoë\\.\\x", L"zoë\\x", true},
      {L"Zoë", L"Zoe", false},
      {L"李", L"杏", false},
      {L"a", L"a\\b", false},
  };
  for (const auto& c : cases) {
    const std::string which = std::filesystem::path(c.first).string() + " / " + std::filesystem::path(c.second).string();
    auto first = take_instance_lock(lock_in(c.first));
    ASSERT_TRUE(first.ok()) << which << ": " << first.error();
    ASSERT_EQ(first.value().outcome, InstanceLock::Outcome::held) << which;
    auto second = take_instance_lock(lock_in(c.second));
    ASSERT_TRUE(second.ok()) << which << ": " << second.error();
    EXPECT_EQ(second.value().outcome,
              c.same_folder ? InstanceLock::Outcome::held_by_another : InstanceLock::Outcome::held)
        << which;
    release_instance_lock(second.value().fd);
    release_instance_lock(first.value().fd);
  }
}

}  // namespace
}  // namespace kalemba
