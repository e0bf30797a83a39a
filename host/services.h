// The platform services offered to the front end, registered in this order: URL opener,
// (application updater), process control, save dialog, text-file writing, notifications.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "bridge.h"

namespace kalemba {

class AppHandle;

// Remembers the paths the save dialog returned in this run: text-file writing accepts
// only those.
class SavePaths {
 public:
  void remember(const std::filesystem::path& p) { paths_.insert(p.lexically_normal().string()); }
  bool allowed(const std::filesystem::path& p) const {
    return paths_.count(p.lexically_normal().string()) != 0;
  }

 private:
  std::set<std::string> paths_;
};

// Writes UTF-8 text (no byte-order mark) next to the target, then renames it into place.
Status write_text_file(const std::filesystem::path& path, const std::string& contents);

void register_services(Bridge& services, AppHandle& app, SavePaths& save_paths);

}  // namespace kalemba
