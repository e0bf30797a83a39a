/*
 * Decides whether an address is an https page of the configured site by cutting the host out of
 * the text and comparing it with site_host. The checks go from the outside in: scheme, forbidden
 * characters, user-info, port, spelling of the host, numeric address, then the comparison. Later
 * steps count on the earlier ones, so their order matters. It works on the text alone and looks up
 * no names.
 */
#include "url_policy.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kalemba {

namespace {

// Only `s` is folded, so `prefix` must be given in lower case.
bool iequal_prefix(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Expects a host already in lower case. Underscores, percent signs and non-ASCII bytes are
// refused, so an internationalised name passes only in its "xn--" form.
bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

bool url_allowed(std::string_view url, std::string_view site_host) {
  if (site_host.empty()) return false;
  if (!iequal_prefix(url, "https://")) return false;
  for (char c : url)  // control characters, spaces and backslashes have no place in the address
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\') return false;
  std::string_view rest = url.substr(8);
  // The host part ends at the first of "/", "?" or "#", so "a.b?c/d" yields "a.b". With none of
  // them, find_first_of gives npos and the whole rest is taken.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;  // user-info tricks
  std::string host(authority);
  if (auto colon = host.find(':'); colon != std::string::npos) {
    std::string_view port = std::string_view(host).substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit))
      return false;
    host.resize(colon);
  }
  std::transform(host.begin(), host.end(), host.begin(), ::tolower);
  if (!host.empty() && host.back() == '.') host.pop_back();  // "meltrova.be." is the same host
  if (host.empty() || !std::all_of(host.begin(), host.end(), host_char)) return false;
  if (host.find("..") != std::string::npos || host.front() == '.') return false;
  // IP literals: a host that ends in a digit label is an address, never the maker's name.
  auto last_dot = host.rfind('.');
  // Without a dot the whole host is the label, which also catches an address written as one
  // number.
  std::string_view last_label = std::string_view(host).substr(last_dot == std::string::npos ? 0 : last_dot + 1);
  if (!last_label.empty() && std::all_of(last_label.begin(), last_label.end(), ::isdigit)) return false;
  std::string site(site_host);
  std::transform(site.begin(), site.end(), site.begin(), ::tolower);
  if (host == site) return true;
  return host.size() > site.size() + 1 && host.compare(host.size() - site.size(), site.size(), site) == 0 &&
         host[host.size() - site.size() - 1] == '.';
}

}  // namespace kalemba
