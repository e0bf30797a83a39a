// Updater tests that need Linux: the installed executable's mode, and a folder that an
// unprivileged user cannot write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "update_test.h"

namespace kalemba {
namespace {

namespace fs = std::filesystem;
using testing_support::kComment;
using testing_support::UpdateFixture;

// The verified package replaces the executable, alone in its folder, and can be run by anyone, as
// the one it replaced; a restart then runs it. The data folder is not used.
TEST(Updater, TheInstalledPackageReplacesTheExecutable) {
  UpdateFixture f;
  const std::string good = "new executable 1.0.1";
  f.server.put("good.bin", good);
  f.publish("1.0.1", f.server.url() + "/good.bin", f.maker.sign(good, kComment));
  Updater updater(f.config);
  ASSERT_TRUE(updater.check().ok());
  auto installed = updater.download_and_install(f.place());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed.value(), AfterInstall::restart);
  EXPECT_EQ(testing_support::read_file(f.exe), good);
  EXPECT_EQ(std::distance(fs::directory_iterator(f.exe.parent_path()), {}), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(f.data), {}), 0);
  struct stat st {};
  ASSERT_EQ(::stat(f.exe.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// Runs `call` as an unprivileged user when the tests run as root, who may write anywhere.
std::string as_ordinary_user(const std::function<std::string()>& call) {
  if (::geteuid() != 0) return call();
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string answer = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? call() : "setuid failed";
    (void)!::write(out[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string answer;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return answer;
}

// An install the learner cannot replace (a system package) is refused before any download.
TEST(Updater, AFolderThatCannotBeWrittenIsRefusedBeforeDownloading) {
  UpdateFixture f;
  const std::string good = "new executable 1.0.1";
  f.server.put("good.bin", good);
  f.publish("1.0.1", f.server.url() + "/good.bin", f.maker.sign(good, kComment));
  const fs::path system = f.home.path() / "usr-bin";
  fs::create_directories(system);
  const fs::path exe = system / "kalemba";
  testing_support::write_file(exe, "old executable");
  fs::permissions(f.home.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(system, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  Updater updater(f.config);
  ASSERT_TRUE(updater.check().ok());

  std::string answer = as_ordinary_user([&]() -> std::string {
    auto r = updater.download_and_install(exe);
    return r.ok() ? "installed" : r.error();
  });
  fs::permissions(system, fs::perms::owner_all);
  EXPECT_EQ(answer.rfind("update: cannot replace the executable in " + system.string() + ": ", 0), 0u) << answer;
  EXPECT_EQ(testing_support::read_file(exe), "old executable");
  EXPECT_EQ(std::distance(fs::directory_iterator(system), {}), 1);
  for (const auto& line : f.server.requests(1)) EXPECT_EQ(line.find("good.bin"), std::string::npos) << line;
}

}  // namespace
}  // namespace kalemba
