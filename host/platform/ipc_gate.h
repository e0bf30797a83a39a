// Who may call the command bridge: only the window's own page, which is served from
// kalemba://localhost and says so in the Origin header of every bridge request. Any other
// origin ("null" for a sandboxed frame, a data: or blob: document) is refused, preflight
// included, and gets no CORS permission to read the refusal.
#pragma once

#include <string_view>

namespace kalemba::platform {

inline constexpr std::string_view kPageOrigin = "kalemba://localhost";

enum class IpcGate {
  Preflight,  // an OPTIONS request of the page: answered with the CORS permissions
  Refuse,     // 403, without CORS permissions
  Call,       // handed to the bridge
};

// `origin` is the request's Origin header, null when it has none; `from_our_page` tells that
// the request comes from the window's web view showing a page of kalemba://localhost.
inline IpcGate ipc_gate(std::string_view method, const char* origin, bool from_our_page) {
  if (!origin || std::string_view(origin) != kPageOrigin) return IpcGate::Refuse;
  if (method == "OPTIONS") return IpcGate::Preflight;
  return from_our_page ? IpcGate::Call : IpcGate::Refuse;
}

}  // namespace kalemba::platform
