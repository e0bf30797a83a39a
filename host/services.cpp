#include "services.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include "app.h"
#include "resources/file_io.h"
#include "update/update_outcome.h"
#include "update/updater.h"
#include "url_policy.h"

namespace kalemba {

namespace {

std::string normal_text(const std::string& text) {
  return std::filesystem::path(text).lexically_normal().string();
}

constexpr std::string_view kBackupPrefix = "kalemba-backup-";
constexpr std::string_view kBackupSuffix = ".json";

bool is_backup_name(const std::string& name) {
  return name.size() > kBackupPrefix.size() + kBackupSuffix.size() && name.starts_with(kBackupPrefix) &&
         name.ends_with(kBackupSuffix);
}

// "20261215-100503-042": UTC (the system clock counts from 1970-01-01 00:00 UTC), so that names
// sort in the order they were made.
std::string backup_stamp(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(at);
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss time{ms - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d-%03d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

Error disk_error(const std::error_code& code) { return error("disk: " + code.message()); }

}  // namespace

std::string SavePaths::remember(const std::filesystem::path& p) {
  std::string text = Json::parse(json_text(Json(p.string()))).get<std::string>();
  paths_[normal_text(text)] = p;
  return text;
}

std::optional<std::filesystem::path> SavePaths::chosen(const std::string& text) const {
  auto it = paths_.find(normal_text(text));
  if (it == paths_.end()) return std::nullopt;
  return it->second;
}

Status write_text_file(const std::filesystem::path& path, const std::string& contents) {
  return replace_file(path, contents);
}

std::optional<platform::SaveDialogOptions> save_dialog_options(const std::string& default_name,
                                                               const std::string& filter) {
  if (filter == "csv") return platform::SaveDialogOptions{default_name, "CSV", {"csv"}};
  if (filter == "json") return platform::SaveDialogOptions{default_name, "JSON", {"json"}};
  return std::nullopt;
}

Result<std::filesystem::path> keep_backup(const std::filesystem::path& folder, const std::string& contents,
                                          std::chrono::system_clock::time_point now, std::size_t keep) {
  Json parsed = Json::parse(contents, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return error("invalid_backup");
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) return disk_error(code);

  // Two backups within the same millisecond take the next free one.
  std::filesystem::path target;
  for (auto at = now;; at += std::chrono::milliseconds(1)) {
    target = folder / (std::string(kBackupPrefix) + backup_stamp(at) + std::string(kBackupSuffix));
    if (!std::filesystem::exists(target, code)) break;
  }
  // A backup holds the learner's data: readable by them alone, as the journal is.
  if (auto written = replace_file(target, contents, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      !written)
    return std::move(written).take_error();

  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    if (entry.is_regular_file(code) && is_backup_name(entry.path().filename().string())) kept.push_back(entry.path());
  }
  if (code) return disk_error(code);
  std::sort(kept.begin(), kept.end());
  // The one just written is always among those kept, even when a name from a clock set ahead
  // sorts after it.
  kept.erase(std::remove(kept.begin(), kept.end(), target), kept.end());
  std::size_t others = keep > 0 ? keep - 1 : 0;
  for (std::size_t i = 0; i + others < kept.size(); ++i) {
    std::filesystem::remove(kept[i], code);
    if (code) return disk_error(code);
  }
  return target;
}

void register_services(Bridge& services, AppHandle& app, SavePaths& save_paths) {
  auto& platform = app.platform();
  const std::string site_host = app.config().site_host;
  // Where the package manager owns the executable, a newer version comes from this page.
  const std::string download_page =
      app.config().server_url + "/telechargement/kalemba?platform=" + std::string(system_name());

  // URL opener: https pages of the maker's web site only, and the build's own download page
  // (the same site in the shipped build; the loopback server in the test build).
  services.add({"opener.open_url", Mode::Sync, {{"url", ParamKind::String}},
                [&platform, site_host, download_page](const Args& a) -> Result<Output> {
                  std::string url = a.string("url");
                  if (url != download_page && !url_allowed(url, site_host)) return error("url_refused");
                  auto opened = platform.open_url(url);
                  if (!opened) return std::move(opened).take_error();
                  return Json(nullptr);
                }});

  // Application updater: check once, then download, verify and install what the check offered.
  UpdaterConfig update_config;
  update_config.server_url = app.config().server_url;
  update_config.target = system_name();
  update_config.current_version = app.config().identity.version;
  update_config.public_key = app.config().update_public_key;
  auto updater = std::make_shared<Updater>(std::move(update_config));
  // Set once an installer has been started: it waits for this program to end, so from then on
  // the program only ends (a restart would start the old version again).
  auto installer_started = std::make_shared<std::atomic<bool>>(false);
  // The answer says how this copy is updated: "replace" where the learner may replace the
  // executable (a portable copy), "manual" with the download page where they may not (a
  // package manager owns its folder); told by whether that folder is writable, not by its path.
  // When the last attempt to install this very version did not take, `failed` says so.
  services.add({"updater.check", Mode::Async, {}, [updater, &app, download_page](const Args&) -> Result<Output> {
                  auto found = updater->check();
                  if (!found) return std::move(found).take_error();
                  if (!found.value()) return Json(nullptr);
                  const Release& r = *found.value();
                  Json answer{{"version", r.version}, {"notes", r.notes}, {"pubDate", r.pub_date}, {"install", "replace"}};
                  auto exe = app.platform().executable_path();
                  if (exe && cannot_create_in(exe.value().parent_path())) {
                    answer["install"] = "manual";
                    answer["downloadPage"] = download_page;
                  }
                  if (auto data = app.data_dir(); data) {
                    if (auto failure = update_failure(data.value()); failure && failure->version == r.version)
                      answer["failed"] = Json{{"version", failure->version}, {"detail", failure->detail}};
                  }
                  return answer;
                }});
  services.add({"updater.download_and_install", Mode::Async, {},
                [updater, &app, installer_started](const Args&) -> Result<Output> {
                  auto exe = app.platform().executable_path();
                  if (!exe) return std::move(exe).take_error();
                  auto data = app.data_dir();
                  auto installed = updater->download_and_install(
                      InstallPlace{exe.value(), data ? data.value() : std::filesystem::path()});
                  if (!installed) return std::move(installed).take_error();
                  if (installed.value() == AfterInstall::exit) {
                    *installer_started = true;
                    app.platform().exit(0);
                  }
                  return Json(nullptr);
                }});

  // Process control. A restart asked after an installer has started only ends the program:
  // the installer starts the new version itself.
  services.add({"process.restart", Mode::Sync, {}, [&platform, installer_started](const Args&) -> Result<Output> {
                  if (*installer_started)
                    platform.exit(0);
                  else
                    platform.restart();
                  return Json(nullptr);
                }});
  services.add({"process.exit", Mode::Sync, {}, [&platform](const Args&) -> Result<Output> {
                  platform.exit(0);
                  return Json(nullptr);
                }});

  // Save-file dialog: answers the chosen path, or null when the learner cancels.
  // An optional `filter` names the file type offered: "csv" (the default) or "json".
  Command save{"dialog.save", Mode::Deferred, {{"defaultName", ParamKind::String}}, nullptr};
  save.start = [&platform, &save_paths](const Args& a, Respond respond) {
    const Json filter = a.given("filter") ? a.json("filter") : Json("csv");
    auto options = filter.is_string() ? save_dialog_options(a.string("defaultName"), filter.get<std::string>())
                                      : std::nullopt;
    if (!options) return respond(error("invalid_args: `filter` must be \"csv\" or \"json\""));
    platform.save_dialog(*options, [&save_paths, respond](std::optional<std::filesystem::path> chosen) {
      if (!chosen) return respond(Json(nullptr));
      respond(Json(save_paths.remember(*chosen)));
    });
  };
  services.add(std::move(save));

  // Text-file writing, to a path the save dialog returned in this run.
  services.add({"fs.write_text_file", Mode::Sync,
                {{"path", ParamKind::String}, {"contents", ParamKind::String}},
                [&save_paths](const Args& a) -> Result<Output> {
                  auto path = save_paths.chosen(a.string("path"));
                  if (!path) return error("path_refused");
                  auto written = write_text_file(*path, a.string("contents"));
                  if (!written) return std::move(written).take_error();
                  return Json(nullptr);
                }});

  // System notifications. Desktop notifications need no permission here: it is granted.
  services.add({"notification.permission_state", Mode::Sync, {},
                [](const Args&) -> Result<Output> { return Json("granted"); }});
  services.add({"notification.request_permission", Mode::Sync, {},
                [](const Args&) -> Result<Output> { return Json("granted"); }});
  services.add({"notification.notify", Mode::Sync,
                {{"title", ParamKind::String}, {"body", ParamKind::String}},
                [&platform](const Args& a) -> Result<Output> {
                  auto shown = platform.notify(a.string("title"), a.string("body"));
                  if (!shown) return std::move(shown).take_error();
                  return Json(nullptr);
                }});

  // Sound output: "present", "none" (nothing to play sound on) or "unknown", for the games that speak.
  services.add({"sound.output_state", Mode::Sync, {},
                [](const Args&) -> Result<Output> { return Json(sound_output_here()); }});

  // The learner data as it was before an import replaces it, kept in the data folder's
  // "backups" (the last three). The page gives only the contents, never a path or a name.
  services.add({"backup.keep", Mode::Sync, {{"contents", ParamKind::String}},
                [&app](const Args& a) -> Result<Output> {
                  auto data = app.data_dir();
                  if (!data) return std::move(data).take_error();
                  auto kept = keep_backup(data.value() / "backups", a.string("contents"),
                                          std::chrono::system_clock::now());
                  if (!kept) return std::move(kept).take_error();
                  return Json(kept.value().filename().string());
                }});
}

}  // namespace kalemba
