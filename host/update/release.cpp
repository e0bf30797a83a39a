/*
 * Decides from a server's JSON answer whether a newer version is on offer and where its package
 * may be fetched from. read_release orders the offered version against the current one with
 * compare_versions and reads the package fields only when the offer is newer. The signature is
 * handed on as text in the Release, not checked against anything. update_endpoint builds the
 * address to ask and does no network work.
 */
#include "release.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <vector>

namespace kalemba {

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto pieces = [](std::string_view v) -> std::optional<std::vector<long>> {
    std::vector<long> out;
    if (v.empty()) return std::nullopt;
    while (true) {
      auto dot = v.find('.');
      std::string_view piece = v.substr(0, dot);
      long n = 0;
      auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
      // A piece must be a number to its last character: "1.2-rc" fails on "2-rc", "1..2" and "1."
      // on an empty piece, and a number too big for long on `ec`.
      if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size() || n < 0) return std::nullopt;
      out.push_back(n);
      if (dot == std::string_view::npos) break;
      v.remove_prefix(dot + 1);
    }
    return out;
  };
  auto pa = pieces(a), pb = pieces(b);
  if (!pa || !pb) return std::nullopt;
  // Pieces compare as numbers, so "1.10" is newer than "1.9", and "1.2" equals "1.2.0".
  for (size_t i = 0; i < std::max(pa->size(), pb->size()); ++i) {
    long x = i < pa->size() ? (*pa)[i] : 0, y = i < pb->size() ? (*pb)[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The parts are joined as they come, without escaping, so `server_url` should end without a slash.
std::string update_endpoint(std::string_view server_url, std::string_view target, std::string_view arch,
                            std::string_view version) {
  return std::string(server_url) + "/api/apps/kalemba/update/" + std::string(target) + "/" + std::string(arch) +
         "/" + std::string(version);
}

Result<std::optional<Release>> read_release(std::string_view answer, std::string_view current,
                                            std::string_view platform, std::string_view server_url) {
  using nlohmann::json;
  json j = json::parse(answer, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return error("update", "the answer is not a JSON object");
  auto text = [&](const json& o, const char* name) -> std::optional<std::string> {
    auto it = o.find(name);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto version = text(j, "version");
  if (!version) return error("update", "the answer has no version");
  std::string v = *version;
  // One leading v is dropped: "v1.3.0" is compared and stored as "1.3.0".
  if (!v.empty() && v.front() == 'v') v.erase(0, 1);
  auto order = compare_versions(v, current);
  if (!order) return error("update", "the offered version is not a version: " + *version);
  // Leaves before the package fields are read, so an answer that repeats the current version needs
  // no url or signature.
  if (*order <= 0) return std::optional<Release>{};

  Release r;
  r.version = v;
  r.notes = text(j, "notes").value_or("");
  r.pub_date = text(j, "pub_date").value_or("");
  const json* source = &j;
  // Once `platforms` is present, a url or signature at the top level is no longer considered.
  if (auto p = j.find("platforms"); p != j.end()) {
    if (!p->is_object() || !p->contains(std::string(platform)) || !(*p)[std::string(platform)].is_object())
      return error("update", "no package for " + std::string(platform));
    source = &(*p)[std::string(platform)];
  }
  auto url = text(*source, "url");
  auto signature = text(*source, "signature");
  if (!url || !signature || signature->empty()) return error("update", "the package has no address or signature");
  std::string scheme = server_url.substr(0, server_url.find("://") + 3) == "http://" ? "http://" : "https://";
  if (url->rfind("https://", 0) != 0 && url->rfind(scheme, 0) != 0)
    return error("update", "the package address is neither https nor the server's own scheme");
  r.url = *url;
  r.signature = *signature;
  return std::optional<Release>{std::move(r)};
}

}  // namespace kalemba
