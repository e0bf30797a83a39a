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

// GET <server>/api/apps/kalemba/resources, decoded: "network: ..." or
// "network: HTTP <status>" on failure. Nothing is cached.
Result<Catalog> fetch_catalog(const std::string& server_url, const HttpSettings& http);

}  // namespace kalemba
