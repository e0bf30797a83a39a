// The platform services offered to the front end, registered in this order: URL opener,
// (application updater), process control, save dialog, text-file writing, notifications,
// automatic backups of the learner data, the sound output's presence.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge.h"
#include "platform/platform.h"

namespace kalemba {

class AppHandle;

// Remembers the paths the save dialog returned in this run: text-file writing accepts
// only those. The page gets each path as UTF-8 text; a file name in another encoding reaches
// it with replacement characters, and that text still leads back to the file chosen.
class SavePaths {
 public:
  // Remembers `p` and answers the text the page receives for it.
  std::string remember(const std::filesystem::path& p);
  // The chosen path behind `text` (a text `remember` answered, possibly written another way
  // that names the same path: "a/./b"), if any.
  std::optional<std::filesystem::path> chosen(const std::string& text) const;

 private:
  std::map<std::string, std::filesystem::path> paths_;  // normal form of the text -> the path
};

// Writes UTF-8 text (no byte-order mark) next to the target, then renames it into place.
Status write_text_file(const std::filesystem::path& path, const std::string& contents);

// The file types the save dialog offers: "csv" (the default) or "json"; nullopt for another.
std::optional<platform::SaveDialogOptions> save_dialog_options(const std::string& default_name,
                                                               const std::string& filter);

// How many automatic backups the data folder keeps.
inline constexpr std::size_t kKeptBackups = 3;

// Writes `contents` (a backup of the learner data, a JSON object) atomically into `folder` as
// "kalemba-backup-<UTC date>-<time>-<milliseconds>.json" after `now`, creating the folder, then
// removes the oldest such files beyond the last `keep`. Other files there are left alone.
// Answers the new file's path, "invalid_backup" when `contents` is not a JSON object, or
// "disk: ...".
Result<std::filesystem::path> keep_backup(const std::filesystem::path& folder, const std::string& contents,
                                          std::chrono::system_clock::time_point now,
                                          std::size_t keep = kKeptBackups);

// What differs by system (services_linux.cpp | services_windows.cpp).
// The system's name in the maker's update and download addresses: "linux" or "windows".
std::string_view system_name();
// Whether this computer has anything to play sound on: "present", "none" (the web view would
// then play every clip into nothing), or "unknown" when the system cannot tell.
std::string sound_output_here();

void register_services(Bridge& services, AppHandle& app, SavePaths& save_paths);

}  // namespace kalemba
