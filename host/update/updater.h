// The application updater: asks the maker's server for a newer version, streams the package
// to a temporary file where it is to be kept (beside the executable on Linux, in the data folder
// on Windows), verifies it with the build's public key, and only then commits it and puts it to
// use (package_install.h): the new executable over the running one, or the installer started.
// The signature's trusted comment must name the offered version and this platform, so that an
// older package, or one made for another system, cannot pass for the update.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "../resources/http_client.h"
#include "package_install.h"
#include "release.h"

namespace kalemba {

// The largest update package accepted.
inline constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;

struct UpdaterConfig {
  std::string server_url;
  std::string current_version;
  std::string public_key;  // the two-line key text, Base64-encoded again
  std::string target = "linux";
  std::string arch = "x86_64";
  HttpSettings http;
  std::uint64_t max_package_bytes = kMaxPackageBytes;
};

// The trusted comment the maker signs a package with: "kalemba 1.0.1 linux-x86_64".
std::string package_comment(std::string_view version, std::string_view target, std::string_view arch);

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

  // nullopt when no newer version is offered; "network: ..." or "update: ..." on failure.
  Result<std::optional<Release>> check();

  // Installs the release of the last successful check. Refused before anything is downloaded
  // when the package cannot be written where it goes (on Linux, an executable's folder that a
  // package manager looks after), when another install is running ("update: an update is
  // already being installed") or when the signature was not made for this version and
  // platform. On every failure the executable is untouched and no package is left that could
  // be run: a package is committed, and an installer started, only once it has verified.
  Result<AfterInstall> download_and_install(const InstallPlace& place);
  // The same for an executable alone (no data folder), as on Linux.
  Result<AfterInstall> download_and_install(const std::filesystem::path& executable) {
    return download_and_install(InstallPlace{executable, {}});
  }

 private:
  UpdaterConfig config_;
  std::mutex mutex_;  // guards offered_
  std::optional<Release> offered_;
  std::mutex installing_;  // held for a whole install
};

}  // namespace kalemba
