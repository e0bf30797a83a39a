// The application updater: asks the maker's server for a newer version, streams the package
// to a temporary file beside the executable, verifies it with the build's public key, and only
// then moves it over the running executable (the front end then asks for a restart). The
// signature's trusted comment must name the offered version and this platform, so that an
// older package, or one made for another system, cannot pass for the update.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "../resources/http_client.h"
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

  // Installs the release of the last successful check over `executable`. Refused before
  // anything is downloaded when the executable's folder cannot be written (an install that a
  // package manager looks after), when another install is running ("update: an update is
  // already being installed") or when the signature was not made for this version and
  // platform. The executable is untouched on every failure.
  Status download_and_install(const std::filesystem::path& executable);

 private:
  UpdaterConfig config_;
  std::mutex mutex_;  // guards offered_
  std::optional<Release> offered_;
  std::mutex installing_;  // held for a whole install
};

}  // namespace kalemba
