/*
 * Decodes the resource catalogue and fetches it from the server, letting nothing unsigned reach
 * the decoders. A fetch runs in a fixed order: body, detached signature, verification, serial from
 * the signed comment, JSON parsing, decoding, and last the comparison with the remembered serial,
 * so a document that fails earlier leaves the serial file as it was. The decoders answer with bare
 * descriptions, and the fetch puts "network" in front of them. Fetches share the serial file,
 * which is read and rewritten under one mutex.
 */
#include "catalog.h"

#include <charconv>
#include <limits>
#include <mutex>

#include "../update/signature.h"
#include "file_io.h"

namespace kalemba {

namespace {

// A JSON integer in 0..max; floats (even 3.0), negatives and larger values are refused.
std::optional<std::uint64_t> unsigned_up_to(const Json& v, std::uint64_t max) {
  // The parser stores a non-negative integer as unsigned, while a value built in C++ from a signed
  // int, such as Json(3), is held as signed and is judged by the second test below.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= max) return n;
    // Stops here because is_number_integer() is also true for unsigned numbers, and reading one
    // above the signed 64-bit range as int64_t would distort it.
    return std::nullopt;
  }
  // The sign is tested before the cast: -1 cast to unsigned becomes 18446744073709551615, which
  // would pass a 64-bit maximum.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
      static_cast<std::uint64_t>(v.get<std::int64_t>()) <= max)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  // An integer too wide for 64 bits also ends here, since the parser turns 18446744073709551616
  // into a float.
  return std::nullopt;
}

// The serial remembered in `file`: 0 when it is missing or holds anything but a number.
std::uint64_t remembered_serial(const std::filesystem::path& file) {
  auto text = read_whole_file(file);
  if (!text) return 0;
  // A view into `text`, which must therefore outlive it.
  std::string_view digits = *text;
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r')) digits.remove_suffix(1);
  // Reuses the strict reader of signed comments: a file holding "42" and a newline becomes
  // "kalemba catalogue 42" and gives 42, while an empty file leaves nothing after the space and
  // gives 0.
  return catalog_serial(std::string(kCatalogComment) + " " + std::string(digits)).value_or(0);
}

// Judges and remembers serials one fetch at a time, so that two fetches finishing together
// never write a lower serial over a higher one.
std::mutex& serial_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::optional<std::uint64_t> catalog_serial(std::string_view comment) {
  const std::string_view base = kCatalogComment;
  if (comment == base) return 0;
  // The shortest comment with a serial is the base, one space and one digit. The length is tested
  // first, which keeps the index of the space within the view.
  if (comment.size() <= base.size() + 1 || comment.substr(0, base.size()) != base || comment[base.size()] != ' ')
    return std::nullopt;
  std::string_view digits = comment.substr(base.size() + 1);
  // The largest 64-bit value has 20 digits, so a longer run is refused even when it begins with
  // zeros.
  if (digits.size() > 20) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t serial = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), serial);
  // Twenty digits can still overflow: 18446744073709551616 passes the checks above and is refused
  // here as out of range.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return serial;
}

std::string catalog_comment(std::uint64_t serial) { return std::string(kCatalogComment) + " " + std::to_string(serial); }

Result<CatalogEntry> decode_catalog_entry(const Json& value) {
  if (!value.is_object()) return error("an entry is not an object");
  CatalogEntry e;
  // Gives nullptr for an absent field but a pointer for a JSON null, so `"version": null` is
  // reported as a wrong type and not as missing. The pointer refers into `value`.
  auto field = [&](const char* name) -> const Json* {
    auto it = value.find(name);
    return it == value.end() ? nullptr : &*it;
  };

  const Json* version = field("version");
  if (!version) return error("missing field `version`");
  auto v = unsigned_up_to(*version, std::numeric_limits<std::uint32_t>::max());
  if (!v) return error("`version` is not an unsigned 32-bit integer");
  e.version = static_cast<std::uint32_t>(*v);

  const Json* size = field("size");
  if (!size) return error("missing field `size`");
  auto n = unsigned_up_to(*size, std::numeric_limits<std::uint64_t>::max());
  if (!n) return error("`size` is not an unsigned 64-bit integer");
  e.size = *n;

  const Json* sha = field("sha256");
  if (!sha) return error("missing field `sha256`");
  if (!sha->is_string()) return error("`sha256` is not a string");
  e.sha256 = sha->get<std::string>();

  const Json* url = field("url");
  if (!url) return error("missing field `url`");
  if (!url->is_string()) return error("`url` is not a string");
  e.url = url->get<std::string>();

  // The one optional field: absent and null both leave it empty.
  if (const Json* min = field("minAppVersion"); min && !min->is_null()) {
    if (!min->is_string()) return error("`minAppVersion` is not a string or null");
    e.min_app_version = min->get<std::string>();
  }
  return e;
}

Result<Catalog> decode_catalog(const Json& document) {
  if (!document.is_object()) return error("the catalogue is not an object");
  auto resources = document.find("resources");
  if (resources == document.end()) return error("missing field `resources`");
  if (!resources->is_object()) return error("`resources` is not an object");
  Catalog catalog;
  for (const auto& [key, value] : resources->items()) {
    auto entry = decode_catalog_entry(value);
    // One bad entry refuses the whole catalogue. Dumping the key as JSON quotes and escapes it in
    // the message.
    if (!entry) return error("resource " + Json(key).dump() + ": " + entry.error());
    catalog.emplace(key, std::move(entry).value());
  }
  return catalog;
}

Json catalog_entry_json(const CatalogEntry& e) {
  return Json{{"version", e.version},
              {"size", e.size},
              {"sha256", e.sha256},
              {"url", e.url},
              {"minAppVersion", e.min_app_version ? Json(*e.min_app_version) : Json(nullptr)}};
}

Json catalog_json(const Catalog& catalog) {
  // Starts as an object so that an empty catalogue becomes {} and not null.
  Json out = Json::object();
  for (const auto& [key, entry] : catalog) out[key] = catalog_entry_json(entry);
  return out;
}

Result<Catalog> fetch_catalog(const std::string& server_url, const HttpSettings& http,
                              const std::string& public_key, const std::optional<std::filesystem::path>& newest) {
  const std::string url = server_url + "/api/apps/kalemba/resources";
  auto response = http_get_all(http, url);
  if (!response) return std::move(response).take_error();
  const long status = response.value().status;
  if (status < 200 || status > 299) return error("network", "HTTP " + std::to_string(status));

  // Only what the maker signed is used: the digests it lists are what downloads are checked
  // against, so a catalogue from anyone else could make any file install.
  constexpr std::size_t kMaxSignatureBytes = 4096;
  auto signature = http_get_all(http, url + ".minisig", kMaxSignatureBytes);
  if (!signature) {
    std::string reason = signature.error();
    // The reason may already carry the prefix added again below; without this cut the answer would
    // read "network: catalogue signature: network: ...".
    if (reason.rfind("network: ", 0) == 0) reason.erase(0, 9);
    return error("network", "catalogue signature: " + reason);
  }
  const long signature_status = signature.value().status;
  if (signature_status < 200 || signature_status > 299)
    return error("network", "catalogue signature: HTTP " + std::to_string(signature_status));
  auto signed_as = verify_signature(public_key, signature.value().body, response.value().body);
  if (!signed_as) return error("network", "catalogue " + signed_as.error());
  const auto serial = catalog_serial(signed_as.value());
  if (!serial)
    return error("network", "catalogue signature: signed as \"" + signed_as.value() + "\", not as the catalogue");
  // With exceptions off, malformed text yields a discarded value, tested on the next line.
  Json document = Json::parse(response.value().body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return error("network", "the catalogue is not valid JSON");
  auto catalog = decode_catalog(document);
  if (!catalog) return error("network", catalog.error());

  // A signed catalogue stays valid for ever: served again later, an older one would hold every
  // resource at its older version. The newest serial seen is remembered and never gone below.
  if (newest) {
    // Held from the read to the write, since the comparison means nothing if another fetch writes
    // in between.
    std::lock_guard lock(serial_mutex());
    const std::uint64_t known = remembered_serial(*newest);
    // With 5 remembered, serial 4 is refused, 5 is accepted without a write and 6 replaces the
    // file. A comment without a serial counts as 0, so it passes only while nothing higher is
    // remembered.
    if (*serial < known)
      return error("network", "catalogue signature: older than the catalogue already accepted (serial " +
                                  std::to_string(*serial) + ", newest accepted " + std::to_string(known) + ")");
    if (*serial > known)
      (void)replace_file(*newest, std::to_string(*serial) + "\n",
                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  return catalog;
}

}  // namespace kalemba
