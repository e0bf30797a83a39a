// The server's catalogue of downloadable resources: decoding with exact widths and types,
// the JSON the page receives, and the fetch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "../result.h"
#include "http_client.h"

namespace kalemba {

using Json = nlohmann::json;

struct CatalogEntry {
  std::uint32_t version = 0;
  std::uint64_t size = 0;
  std::string sha256;
  std::string url;  // a path on the server, checked when a download uses it
  std::optional<std::string> min_app_version;
};

using Catalog = std::map<std::string, CatalogEntry>;

// A description of what is wrong, for the bridge and for "network: ..." answers.
Result<CatalogEntry> decode_catalog_entry(const Json& value);
Result<Catalog> decode_catalog(const Json& document);

// `version`, `size`, `sha256`, `url`, `minAppVersion` (null when absent); extra fields dropped.
Json catalog_entry_json(const CatalogEntry& entry);
Json catalog_json(const Catalog& catalog);

// The trusted comment the maker signs the catalogue with, so that no other signed file
// (an update package) can pass for it: "kalemba catalogue <serial>", where the serial is a
// decimal number that grows from one published catalogue to the next (the release tool writes
// the UTC time of signing as YYYYMMDDhhmmss). "kalemba catalogue" alone, as catalogues were
// signed before the serial existed, reads as serial 0.
inline constexpr const char* kCatalogComment = "kalemba catalogue";

// The file of the data folder remembering the serial of the newest catalogue accepted.
inline constexpr const char* kNewestCatalogFile = "catalogue-serial";

// The serial a catalogue's trusted comment carries, or nullopt when it is not a catalogue's.
std::optional<std::uint64_t> catalog_serial(std::string_view comment);
// "kalemba catalogue <serial>".
std::string catalog_comment(std::uint64_t serial);

// GET <server>/api/apps/kalemba/resources and its detached signature
// <server>/api/apps/kalemba/resources.minisig, which must verify with the maker's key
// `public_key` (the build setting, as the updater's) over the exact body bytes before anything
// of the document is decoded. "network: ..." or "network: HTTP <status>" on failure; a missing,
// malformed or non-verifying signature is "network: catalogue signature: ...", as an
// unreachable server. Nothing is cached.
//
// With `newest`, the file that remembers the serial of the newest catalogue accepted: a
// catalogue signed with a lower serial (an older one served again) is refused with
// "network: catalogue signature: older than ...", and a higher one is remembered. A missing or
// unreadable file counts as 0; failing to remember does not refuse the catalogue.
Result<Catalog> fetch_catalog(const std::string& server_url, const HttpSettings& http,
                              const std::string& public_key,
                              const std::optional<std::filesystem::path>& newest = std::nullopt);

}  // namespace kalemba
