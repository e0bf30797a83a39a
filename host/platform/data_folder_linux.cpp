// The per-user data folder on Linux, by the XDG base-directory rules.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "data_folder.h"

namespace kalemba::platform {

namespace {

// The rules ignore a relative path: it would put the data wherever the program was started from.
std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> home_folder() {
  if (auto home = absolute_from_environment("HOME")) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return std::nullopt;
  std::filesystem::path home(found->pw_dir);
  if (!home.is_absolute()) return std::nullopt;
  return home;
}

}  // namespace

Result<std::filesystem::path> user_data_folder(std::string_view identifier) {
  if (auto data_home = absolute_from_environment("XDG_DATA_HOME")) return *data_home / identifier;
  auto home = home_folder();
  if (!home) return error("disk", "no per-user data folder");
  return *home / ".local" / "share" / identifier;
}

}  // namespace kalemba::platform
