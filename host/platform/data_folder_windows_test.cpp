/*
 * Checks on the real system that the data folder is absolute, ends in the identifier and sits in
 * the roaming folder.
 */
#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

namespace kalemba::platform {
namespace {

TEST(DataFolder, TheRoamingApplicationDataFolderFollowedByTheIdentifier) {
  auto folder = user_data_folder("be.meltrova.kalemba");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_TRUE(folder.value().is_absolute()) << folder.value();
  EXPECT_EQ(folder.value().filename(), "be.meltrova.kalemba");
  // APPDATA names the same known folder for programs that read the environment.
  const wchar_t* roaming = _wgetenv(L"APPDATA");
  ASSERT_TRUE(roaming && *roaming);
  std::error_code code;
  // Compares the folders themselves, not their spelling; both must exist, and a failure fills the
  // code instead of throwing.
  EXPECT_TRUE(std::filesystem::equivalent(folder.value().parent_path(), roaming, code))
      << folder.value() << " is not in " << std::filesystem::path(roaming) << " " << code.message();
}

}  // namespace
}  // namespace kalemba::platform
