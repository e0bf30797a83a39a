#include "update_outcome.h"

#include <nlohmann/json.hpp>

#include <system_error>

#include "../resources/file_io.h"
#include "release.h"

namespace kalemba {

namespace {

using nlohmann::json;

std::filesystem::path pending_file(const std::filesystem::path& data_dir) {
  return updates_folder(data_dir) / "pending.json";
}
std::filesystem::path failed_file(const std::filesystem::path& data_dir) {
  return updates_folder(data_dir) / "failed.json";
}

std::optional<json> read_record(const std::filesystem::path& file) {
  auto text = read_whole_file(file);
  if (!text) return std::nullopt;
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("version") || !j["version"].is_string()) return std::nullopt;
  return j;
}

// Installers (and their unfinished downloads) left from an earlier attempt. One still running
// cannot be removed and stays until a later start.
void remove_installers(const std::filesystem::path& data_dir) {
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(updates_folder(data_dir), code)) {
    // Compared as paths: a narrow copy of a name the system's code page cannot spell would throw.
    if (entry.path().extension() == std::filesystem::path(".json")) continue;
    remove_file(entry.path());
  }
}

}  // namespace

std::filesystem::path updates_folder(const std::filesystem::path& data_dir) { return data_dir / "updates"; }

Status record_pending_update(const std::filesystem::path& data_dir, std::string_view offered, std::string_view running) {
  std::error_code code;
  std::filesystem::create_directories(updates_folder(data_dir), code);
  if (code) return error("disk: " + code.message());
  remove_file(failed_file(data_dir));
  return replace_file(pending_file(data_dir), json{{"version", offered}, {"from", running}}.dump() + "\n");
}

void forget_pending_update(const std::filesystem::path& data_dir) { remove_file(pending_file(data_dir)); }

UpdateOutcome settle_pending_update(const std::filesystem::path& data_dir, std::string_view running) {
  // An installer still finishing at the last start could not be removed then.
  remove_installers(data_dir);
  const auto pending = pending_file(data_dir);
  std::error_code code;
  if (!std::filesystem::exists(pending, code)) return UpdateOutcome::none;
  auto record = read_record(pending);
  UpdateOutcome outcome = UpdateOutcome::none;
  if (record) {
    const std::string offered = (*record)["version"].get<std::string>();
    auto order = compare_versions(running, offered);
    if (order && *order >= 0) {
      outcome = UpdateOutcome::took;
      remove_file(failed_file(data_dir));
    } else if (order) {
      outcome = UpdateOutcome::failed;
      const std::string detail =
          "update: version " + offered + " was not installed; version " + std::string(running) + " still runs";
      // Best effort: a failure that cannot be kept is only not reported.
      (void)replace_file(failed_file(data_dir), json{{"version", offered}, {"detail", detail}}.dump() + "\n");
    }
  }
  remove_file(pending);
  return outcome;
}

std::optional<UpdateFailure> update_failure(const std::filesystem::path& data_dir) {
  auto record = read_record(failed_file(data_dir));
  if (!record) return std::nullopt;
  UpdateFailure failure{(*record)["version"].get<std::string>(), ""};
  if (auto d = record->find("detail"); d != record->end() && d->is_string()) failure.detail = d->get<std::string>();
  return failure;
}

}  // namespace kalemba
