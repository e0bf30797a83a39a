// Resource keys ("voices/fr.json") and where they live: the key rule, the resources root in
// the per-user data folder, and the file a key names under it.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "../result.h"

namespace kalemba {

// The per-user data folder of the application, or "disk: ..." when it cannot be determined.
using DataDirSource = std::function<Result<std::filesystem::path>()>;

// True when every "/"-separated component is non-empty, does not begin with ".", holds
// only a-z, 0-9, "-", "." and "_" and does not end in ".part" or ".tmp", and the key is none
// of "installed.json", "whisper" and "voices". Nothing a key can hold leaves the resources
// root or names the host's own files there (the install record, a file being written, a folder
// of resources). The release tool applies the same rule (resource_key_cases.json).
bool is_valid_key(std::string_view key);

// The folder "resources" inside the data folder.
Result<std::filesystem::path> resources_root(const DataDirSource& data_dir);

// The file a key names under `root`, or "invalid_key".
Result<std::filesystem::path> key_path(const std::filesystem::path& root, std::string_view key);

// The key rule first, then the root: "invalid_key" or "disk: ..." or the file.
Result<std::filesystem::path> resource_file(const DataDirSource& data_dir, std::string_view key);

}  // namespace kalemba
