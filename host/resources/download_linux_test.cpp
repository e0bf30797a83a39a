// Download tests that need Linux: a full disk made with a tiny tmpfs or /dev/full.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "download_test.h"

namespace kalemba {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A tiny tmpfs when this process may mount one, otherwise /dev/full standing in for the
// partial file (writes to it fail with "No space left on device").
TEST_F(Download, FullDiskIsADiskErrorWithNothingInstalled) {
  const fs::path small = temp.path() / "small";
  fs::create_directories(small);
  const bool mounted = mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0;
  struct Unmount {
    fs::path at;
    bool active;
    ~Unmount() {
      if (active) umount2(at.c_str(), MNT_DETACH);
    }
  } unmount{small, mounted};
  data_dir = small;
  if (!mounted) {
    fs::create_directories(root() / "voices");
    fs::create_symlink("/dev/full", partial("voices/fr.bin"));
  }
  const std::string bytes = pseudo_random_bytes(1048576);
  nginx.put("api/resources/voices/fr.bin", bytes);

  if (mounted) {
    // Known beforehand: refused at once, nothing requested, nothing left behind.
    auto refused = run("voices/fr.bin", entry_for("/api/resources/voices/fr.bin", bytes));
    ASSERT_FALSE(refused.status.ok());
    EXPECT_EQ(refused.status.error().rfind("disk: not enough free space: 1048576 bytes needed, ", 0), 0u)
        << refused.status.error();
    EXPECT_TRUE(refused.progress.empty());
    EXPECT_TRUE(nginx.requests(0).empty());
    EXPECT_FALSE(fs::exists(partial("voices/fr.bin")));
  }

  // Not known beforehand (the space went to someone else meanwhile): the write fails.
  context.free_space = [](const fs::path&) { return Result<std::uint64_t>(std::uint64_t{1} << 40); };
  auto out = run("voices/fr.bin", entry_for("/api/resources/voices/fr.bin", bytes));
  EXPECT_EQ(error_of(out.status), "disk: No space left on device") << (mounted ? "tmpfs" : "/dev/full");
  EXPECT_FALSE(fs::exists(file("voices/fr.bin")));
  EXPECT_TRUE(record().empty());
}

}  // namespace
}  // namespace kalemba
