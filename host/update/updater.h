// The application updater: asks the maker's server for a newer version, downloads the
// package, verifies its signature with the build's public key before anything else, and
// replaces the running executable atomically (the front end then asks for a restart).
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "../resources/http_client.h"
#include "release.h"

namespace kalemba {

struct UpdaterConfig {
  std::string server_url;
  std::string current_version;
  std::string public_key;  // the two-line key text, Base64-encoded again
  std::string target = "linux";
  std::string arch = "x86_64";
  HttpSettings http;
};

// Writes `package` beside `executable` and renames it over it (mode 0755); the old file is
// untouched on any failure.
Status replace_executable(const std::filesystem::path& executable, std::string_view package);

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

  // nullopt when no newer version is offered; "network: ..." or "update: ..." on failure.
  Result<std::optional<Release>> check();

  // Installs the release of the last successful check over `executable`.
  Status download_and_install(const std::filesystem::path& executable);

 private:
  UpdaterConfig config_;
  std::mutex mutex_;
  std::optional<Release> offered_;
};

}  // namespace kalemba
