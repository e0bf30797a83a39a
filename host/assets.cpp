/*
 * Answers page requests from a table of Brotli-compressed files held in memory. serve_asset has
 * asset_path turn the request path into a table name, finds it by exact match and unpacks the file
 * anew on each request. An empty name means the path was refused, and gets the same default
 * response as a name the table lacks.
 */
#include "assets.h"

#include <brotli/decode.h>

#include <cstring>

namespace kalemba {

std::vector<std::string> AssetTable::inline_script_hashes() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < hash_count; ++i) out.emplace_back(script_hashes[i]);
  return out;
}

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string asset_path(std::string_view uri_path) {
  uri_path = uri_path.substr(0, uri_path.find_first_of("?#"));
  std::string decoded;
  for (std::size_t i = 0; i < uri_path.size(); ++i) {
    char c = uri_path[i];
    // Decoded once, before the segment checks: "%2e%2e" is caught as "..", while "%252e" stays the
    // literal text "%2e".
    if (c == '%') {
      if (i + 2 >= uri_path.size()) return {};
      int hi = hex(uri_path[i + 1]), lo = hex(uri_path[i + 2]);
      if (hi < 0 || lo < 0) return {};
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return {};
    decoded.push_back(c);
  }
  if (!decoded.empty() && decoded.front() == '/') decoded.erase(0, 1);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') return {};  // "//etc/passwd"
  std::size_t start = 0;
  // With <=, a trailing slash yields one last empty segment: for "a/" start reaches 2, the size,
  // and the path is refused.
  while (start <= decoded.size()) {
    std::size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    std::string_view segment(decoded.data() + start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return {};
    start = end + 1;
  }
  return decoded;
}

AssetResponse serve_asset(const AssetTable& table, std::string_view uri_path, const std::string& csp) {
  AssetResponse response;
  std::string path = asset_path(uri_path);
  if (path.empty()) return response;
  for (std::size_t i = 0; i < table.count; ++i) {
    const EmbeddedFile& file = table.files[i];
    if (path != file.path) continue;
    std::string body(file.size, '\0');
    // Holds the buffer's capacity going in and the bytes written coming out, so a file that
    // unpacks short is noticed.
    std::size_t decoded = file.size;
    auto status = BrotliDecoderDecompress(file.packed, table.blob + file.offset, &decoded,
                                          reinterpret_cast<uint8_t*>(body.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
      response.status = 500;
      response.body = "corrupt embedded file";
      return response;
    }
    response.status = 200;
    response.mime = file.mime;
    response.body = std::move(body);
    // Only the first nine characters count, so a type with a charset suffix gets the policy too.
    if (std::strncmp(file.mime, "text/html", 9) == 0)
      response.headers.emplace_back("Content-Security-Policy", csp);
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return response;
  }
  return response;
}

}  // namespace kalemba
