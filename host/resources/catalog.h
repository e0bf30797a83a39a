// The server's catalogue of downloadable resources: decoding with exact widths and types,
// the JSON the page receives, and the fetch.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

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
// (an update package) can pass for it.
inline constexpr const char* kCatalogComment = "kalemba catalogue";

// GET <server>/api/apps/kalemba/resources and its detached signature
// <server>/api/apps/kalemba/resources.minisig, which must verify with the maker's key
// `public_key` (the build setting, as the updater's) over the exact body bytes before anything
// of the document is decoded. "network: ..." or "network: HTTP <status>" on failure; a missing,
// malformed or non-verifying signature is "network: catalogue signature: ...", as an
// unreachable server. Nothing is cached.
Result<Catalog> fetch_catalog(const std::string& server_url, const HttpSettings& http,
                              const std::string& public_key);

}  // namespace kalemba
