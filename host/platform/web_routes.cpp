/*
 * Turns a request or navigation of the view into a decision and leaves carrying it out to the
 * caller. An address is split into origin and path, and the origin is compared whole with the
 * page's and the bridge's. Bridge requests then pass the gate, the method check and the decoding
 * of the name, in that order. No state is kept between calls, and the origins come in as a
 * parameter, so one build can route for either platform.
 */
#include "web_routes.h"

#include "../url_policy.h"

namespace kalemba::platform {
namespace {

// Views into the address that was split, so they last no longer than its text.
struct SplitUrl {
  std::string_view origin;  // scheme and authority: "kalemba://localhost"
  std::string_view path;    // from the first "/" after the authority, without query or fragment
};

SplitUrl split_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  // Without "://", as in "about:blank", both parts are empty and match no origin.
  if (scheme_end == std::string_view::npos) return {{}, {}};
  const auto path_start = url.find_first_of("/?#", scheme_end + 3);
  SplitUrl split{url.substr(0, path_start), "/"};
  if (path_start != std::string_view::npos && url[path_start] == '/') {
    std::string_view rest = url.substr(path_start);
    split.path = rest.substr(0, rest.find_first_of("?#"));
  }
  return split;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2F" and the like become their byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a final "%4" is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, which is "/". Decoding is a single pass: "%252F" becomes
        // "%2F" and stays so.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

SchemeResponse with_headers(SchemeResponse response, std::vector<std::pair<std::string, std::string>> headers) {
  response.headers = std::move(headers);
  return response;
}

}  // namespace

IpcGate ipc_gate(const WebOrigins& origins, std::string_view method, std::optional<std::string_view> origin,
                 bool from_our_page) {
  if (!origin || *origin != origins.page) return IpcGate::Refuse;
  // A preflight runs no command, so it passes on its origin alone; the call that follows must also
  // satisfy `from_our_page`.
  if (method == "OPTIONS") return IpcGate::Preflight;
  return from_our_page ? IpcGate::Call : IpcGate::Refuse;
}

std::vector<std::pair<std::string, std::string>> bridge_headers(const WebOrigins& origins) {
  return {{"Access-Control-Allow-Origin", std::string(origins.page)},
          {"Access-Control-Allow-Methods", "POST"},
          {"Access-Control-Allow-Headers", "Content-Type"},
          {"Cache-Control", "no-store"}};
}

Routed route_request(const WebOrigins& origins, const WebRequest& request) {
  const SplitUrl url = split_url(request.url);
  Routed routed;
  if (!url.origin.empty() && url.origin == origins.page) {
    routed.kind = Routed::Kind::Asset;
    routed.target = std::string(url.path);
    return routed;
  }
  if (url.origin.empty() || url.origin != origins.ipc) {
    // Another host of the program's own scheme, or an address the view was not to ask for.
    routed.answer = SchemeResponse{404, "text/plain; charset=utf-8", "not found", {}};
    return routed;
  }
  switch (ipc_gate(origins, request.method, request.origin, request.from_our_page)) {
    case IpcGate::Refuse:
      routed.answer = SchemeResponse{403, "application/json", "\"forbidden\"", {{"Cache-Control", "no-store"}}};
      return routed;
    case IpcGate::Preflight:
      routed.answer = with_headers(SchemeResponse{204, "", "", {}}, bridge_headers(origins));
      return routed;
    case IpcGate::Call:
      break;
  }
  // Checked behind the gate, so this answer goes to the page itself and carries the headers that
  // let it read the error.
  if (request.method != "POST") {
    routed.answer =
        with_headers(SchemeResponse{405, "application/json", "\"invalid_args: POST only\"", {}}, bridge_headers(origins));
    return routed;
  }
  routed.kind = Routed::Kind::Call;
  // The path starts with "/" even when the address has none, so substr(1) stays in range and a
  // bare origin gives an empty name. Decoding comes after the split, so an encoded "?" cannot cut
  // the name short.
  routed.target = percent_decode(url.path.substr(1));
  return routed;
}

Navigation navigation_decision(const WebOrigins& origins, std::string_view url, std::string_view site_host) {
  if (split_url(url).origin == origins.page) return Navigation::Stay;
  return url_allowed(url, site_host) ? Navigation::OpenOutside : Navigation::Refuse;
}

std::string page_address(const WebOrigins& origins, std::string_view start_path) {
  // `start_path` comes without a leading slash, since one is added here.
  return std::string(origins.page) + "/" + std::string(start_path);
}

}  // namespace kalemba::platform
