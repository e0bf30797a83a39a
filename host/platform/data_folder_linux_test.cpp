// The data folder on Linux: the XDG base directory rules, read from the environment.
#include "platform/data_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kalemba::platform {
namespace {

// Sets (or, with nullptr, removes) an environment variable for one scope, then puts back what
// was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataFolder, XdgDataHomeWhenAbsoluteElseHomeElseTheUserDatabase) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_TRUE(user && user->pw_dir) << "this user has no entry in the user database";
  const std::string database_home = user->pw_dir;
  const struct {
    const char* data_home;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/srv/data", "/home/zoe", "/srv/data/be.meltrova.kalemba"},
      {"/srv/data/", "/home/zoe", "/srv/data/be.meltrova.kalemba"},
      {"/home/Zoë/données", "/home/zoe", "/home/Zoë/données/be.meltrova.kalemba"},
      {nullptr, "/home/zoe", "/home/zoe/.local/share/be.meltrova.kalemba"},
      {"", "/home/zoe", "/home/zoe/.local/share/be.meltrova.kalemba"},
      // A relative path would put the data wherever the program was started from.
      {"relative/data", "/home/zoe", "/home/zoe/.local/share/be.meltrova.kalemba"},
      {nullptr, nullptr, database_home + "/.local/share/be.meltrova.kalemba"},
      {nullptr, "", database_home + "/.local/share/be.meltrova.kalemba"},
      {"data", "home", database_home + "/.local/share/be.meltrova.kalemba"},
  };
  for (const auto& c : cases) {
    ScopedVariable data_home("XDG_DATA_HOME", c.data_home);
    ScopedVariable home("HOME", c.home);
    const std::string where = std::string("XDG_DATA_HOME=") + (c.data_home ? c.data_home : "(unset)") +
                              " HOME=" + (c.home ? c.home : "(unset)");
    auto folder = user_data_folder("be.meltrova.kalemba");
    ASSERT_TRUE(folder.ok()) << where << ": " << folder.error();
    EXPECT_EQ(folder.value().string(), c.expected) << where;
  }
}

}  // namespace
}  // namespace kalemba::platform
