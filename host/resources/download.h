// Moving resource bytes: downloading one resource into the resources root (resuming a
// partial file, verifying its SHA-256, installing it atomically and recording it) and
// reading an installed one back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "../result.h"
#include "active_downloads.h"
#include "catalog.h"
#include "http_client.h"
#include "resource_key.h"

namespace kalemba {

// The key of the speech model, which is handled specially once installed.
inline constexpr const char* kSpeechModelKey = "whisper/ggml-small.bin";

// What the resource commands reach the rest of the process through.
struct ResourceContext {
  DataDirSource data_dir;
  std::string server_url;  // scheme and host, no trailing slash
  std::string public_key;  // the maker's key that signs the catalogue (the update key setting)
  HttpSettings http;
  ActiveDownloads* downloads = nullptr;
  // The application's own read-only folder of files installed with it, when it has one;
  // a copy of the speech model there seeds its download.
  std::optional<std::filesystem::path> bundled_dir;
  // Run after a new speech model file is in place and recorded.
  std::function<void()> model_installed;
  // Bytes free for the user in a folder; empty asks the file system (free_space_of).
  std::function<Result<std::uint64_t>(const std::filesystem::path& folder)> free_space;
};

// `downloaded`: bytes now in the partial file; `total`: the entry's size.
using ProgressSink = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;

// Progress is reported when the transfer starts, every 512 KiB, and at the last byte.
inline constexpr std::uint64_t kProgressStep = 524288;

// The partial file is locked for the whole download: a second process downloading the
// same key is answered "download_active" instead of appending to the same file. The digest
// compared before the rename is that of the bytes read from and written through the locked
// file at their own offsets, and the file's length is checked against it. The file is
// flushed before it is renamed into place and its folder after, so a power cut leaves the old
// file or the new one. A `size` larger than the free space (less what the partial file
// already holds) is refused with "disk: ..." before anything is fetched.

Status download_resource(const ResourceContext& context, const std::string& key,
                         const CatalogEntry& entry, const ProgressSink& progress);

// The bytes of the file a key names ("invalid_key", "disk: ..." or "not_installed").
// The install record is not consulted.
Result<std::string> read_resource(const ResourceContext& context, const std::string& key);

}  // namespace kalemba
