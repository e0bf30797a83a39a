#include "updater.h"

#include "../resources/file_io.h"
#include "signature.h"

namespace kalemba {

Status replace_executable(const std::filesystem::path& executable, std::string_view package) {
  using std::filesystem::perms;
  return replace_file(executable, package,
                      perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
}

Result<std::optional<Release>> Updater::check() {
  std::string url = update_endpoint(config_.server_url, config_.target, config_.arch, config_.current_version);
  auto response = http_get_all(config_.http, url);
  if (!response) return std::move(response).take_error();
  // "No content" is the server's way of saying there is nothing newer.
  if (response.value().status == 204) {
    std::lock_guard lock(mutex_);
    offered_.reset();
    return std::optional<Release>{};
  }
  if (response.value().status != 200) return error("network: HTTP " + std::to_string(response.value().status));
  auto release = read_release(response.value().body, config_.current_version, config_.target + "-" + config_.arch,
                              config_.server_url);
  if (!release) return release;
  std::lock_guard lock(mutex_);
  offered_ = release.value();
  return release;
}

Status Updater::download_and_install(const std::filesystem::path& executable) {
  std::optional<Release> release;
  {
    std::lock_guard lock(mutex_);
    release = offered_;
  }
  if (!release) return error("update", "no update has been offered");
  auto response = http_get_all(config_.http, release->url);
  if (!response) return std::move(response).take_error();
  if (response.value().status != 200) return error("network: HTTP " + std::to_string(response.value().status));
  const std::string& package = response.value().body;
  // Nothing of the package is written or run before its signature is verified.
  if (auto verified = verify_signature(config_.public_key, release->signature, package); !verified) return verified;
  return replace_executable(executable, package);
}

}  // namespace kalemba
