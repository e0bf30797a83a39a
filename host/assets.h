// The front end built into the executable, and how its files are served to the window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalemba {

struct EmbeddedFile {
  const char* path;
  const char* mime;
  std::size_t offset;  // into the blob
  std::size_t packed;  // Brotli stream length
  std::size_t size;    // original length
};

struct AssetTable {
  const EmbeddedFile* files;
  std::size_t count;
  const unsigned char* blob;
  const char* const* script_hashes;
  std::size_t hash_count;

  std::vector<std::string> inline_script_hashes() const;
};

extern const AssetTable kEmbeddedFrontEnd;  // generated at build

struct AssetResponse {
  int status = 404;
  std::string mime = "text/plain; charset=utf-8";
  std::string body = "not found";
  std::vector<std::pair<std::string, std::string>> headers;
};

// Serves the file at the path of a request (as it appears in the URI, possibly
// percent-encoded). Only paths of the table are ever answered; anything else is a 404.
// HTML pages carry the given content-security policy.
AssetResponse serve_asset(const AssetTable& table, std::string_view uri_path, const std::string& csp);

// Decodes the URI path into a table path ("" and "/" are "index.html"); empty on a path
// that no table could hold (traversal, absolute, malformed escapes, control characters).
std::string asset_path(std::string_view uri_path);

}  // namespace kalemba
