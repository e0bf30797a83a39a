// How the window's web view reaches the host: the page is served from one origin of the
// program's own, the command bridge answers at another, and every request the view makes is
// routed here to a file of the embedded front end, a bridge call, or an answer of its own.
// Both backends use it: WebKitGTK hands over its custom schemes' requests, WebView2 the
// requests it intercepts for the two local host names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.h"

namespace kalemba::platform {

struct WebOrigins {
  std::string_view page;  // where the front end is served: "kalemba://localhost"
  std::string_view ipc;   // where the bridge answers:      "ipc://localhost"
};

// WebKitGTK registers schemes of the program's own. WebView2 intercepts https requests to two
// names under .localhost instead (a secure context; the names never reach the network).
inline constexpr WebOrigins kLinuxOrigins{"kalemba://localhost", "ipc://localhost"};
inline constexpr WebOrigins kWindowsOrigins{"https://kalemba.localhost", "https://ipc.localhost"};

// The origins of the backend this program is built with.
const WebOrigins& native_origins();

// Who may call the bridge: only the window's own page, which says so in the Origin header of
// every bridge request. Any other origin ("null" for a sandboxed frame, a data: or blob:
// document) is refused, preflight included, and gets no CORS permission to read the refusal.
enum class IpcGate {
  Preflight,  // an OPTIONS request of the page: answered with the CORS permissions
  Refuse,     // 403, without CORS permissions
  Call,       // handed to the bridge
};
// `origin` is the request's Origin header, nullopt when it has none; `from_our_page` tells
// that the request comes from the window's web view while it shows a page of the page origin.
IpcGate ipc_gate(const WebOrigins& origins, std::string_view method, std::optional<std::string_view> origin,
                 bool from_our_page);

// One request of the web view, as the router sees it.
struct WebRequest {
  std::string_view method;
  std::string_view url;                   // the whole address
  std::optional<std::string_view> origin;  // the Origin header
  bool from_our_page = false;
};

struct Routed {
  enum class Kind {
    Asset,   // serve the embedded file at `target` (the URI path as requested)
    Call,    // hand the bridge the call `target` (the name after the origin, percent-decoded)
    Answer,  // answer `answer` as it stands
  };
  Kind kind = Kind::Answer;
  std::string target;
  SchemeResponse answer;
};

Routed route_request(const WebOrigins& origins, const WebRequest& request);

// Headers that go with every answer of the bridge to the page: the CORS permissions of the
// page's origin, and no caching.
std::vector<std::pair<std::string, std::string>> bridge_headers(const WebOrigins& origins);

// Where a navigation of the window may go: the window shows the embedded front end and
// nothing else; an https page of the maker's web site opens in the system's browser instead;
// anything else goes nowhere.
enum class Navigation { Stay, OpenOutside, Refuse };
Navigation navigation_decision(const WebOrigins& origins, std::string_view url, std::string_view site_host);

// The page's start address: "kalemba://localhost/index.html".
std::string page_address(const WebOrigins& origins, std::string_view start_path);

}  // namespace kalemba::platform
