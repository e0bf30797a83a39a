// The server's catalogue, decoded from arbitrary bytes the way a fetch decodes its body: a
// document either decodes whole or is refused with a description, and what decodes is handed
// to the page as JSON that decodes again to the same catalogue.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../fuzz_check.h"
#include "resources/catalog.h"

using kalemba::Catalog;
using kalemba::CatalogEntry;
using kalemba::Json;

namespace {

bool same(const CatalogEntry& a, const CatalogEntry& b) {
  return a.version == b.version && a.size == b.size && a.sha256 == b.sha256 && a.url == b.url &&
         a.min_app_version == b.min_app_version;
}

void check_entry_round_trip(const CatalogEntry& entry) {
  const Json out = kalemba::catalog_entry_json(entry);
  FUZZ_CHECK(out.size() == 5 && out.contains("minAppVersion"));
  auto again = kalemba::decode_catalog_entry(out);
  FUZZ_CHECK(again.ok());
  FUZZ_CHECK(same(again.value(), entry));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const Json document = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return 0;

  // The `entry` argument of download_resource is one entry on its own.
  auto entry = kalemba::decode_catalog_entry(document);
  if (entry.ok()) check_entry_round_trip(entry.value());
  else FUZZ_CHECK(!entry.error().empty());

  auto catalog = kalemba::decode_catalog(document);
  if (!catalog.ok()) {
    FUZZ_CHECK(!catalog.error().empty());
    return 0;
  }
  const Json& resources = document.at("resources");
  FUZZ_CHECK(catalog.value().size() == resources.size());
  for (const auto& [key, value] : catalog.value()) {
    auto alone = kalemba::decode_catalog_entry(resources.at(key));
    FUZZ_CHECK(alone.ok() && same(alone.value(), value));
    check_entry_round_trip(value);
  }
  const Json page = kalemba::catalog_json(catalog.value());
  auto again = kalemba::decode_catalog(Json{{"resources", page}});
  FUZZ_CHECK(again.ok() && again.value().size() == catalog.value().size());
  for (const auto& [key, value] : catalog.value()) FUZZ_CHECK(same(again.value().at(key), value));
  return 0;
}
