// The install record "installed.json" in the resources root: which resources are installed,
// in which version and with which digest. Read whole or not at all; rewritten through a
// temporary file and a rename, so a reader never sees half a record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "../result.h"
#include "resource_key.h"

namespace kalemba {

struct Installed {
  std::uint32_t version = 0;
  std::string sha256;
  bool operator==(const Installed&) const = default;
};

using InstallRecord = std::map<std::string, Installed>;

// nullopt unless the whole text is one JSON object of `Installed` objects.
std::optional<InstallRecord> decode_install_record(std::string_view text);

// Pretty-printed with two-space indentation, fields `version` then `sha256`, no final line
// break; the empty record is "{}".
std::string install_record_text(const InstallRecord& record);

// The record in `root`; empty when it is missing, unreadable or malformed.
InstallRecord load_install_record(const std::filesystem::path& root);

// Writes "installed.json.tmp" and renames it over "installed.json"; "disk: ..." on failure.
Status save_install_record(const std::filesystem::path& root, const InstallRecord& record);

// Load, change and save as one step: changes made at the same time by this process are
// applied one after the other, so none is lost.
Status update_install_record(const std::filesystem::path& root,
                             const std::function<void(InstallRecord&)>& change);

// The entries whose key is valid and whose file is in place (the digest is not recomputed),
// as key → {version, sha256}; empty when the data folder is unknown.
nlohmann::json installed_resources(const DataDirSource& data_dir);

}  // namespace kalemba
