#include "csp.h"

namespace kalemba {

std::string content_security_policy(const std::vector<std::string>& script_hashes,
                                    std::string_view server_origin) {
  std::string scripts = "'self'";
  for (const auto& h : script_hashes) scripts += " 'sha256-" + h + "'";
  std::string connect = "'self' " + std::string(server_origin) + " ipc: http://ipc.localhost";
  return "default-src 'self'; "
         "script-src " + scripts + "; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob:; "
         "font-src 'self' data:; "
         "media-src 'self' blob:; "
         "connect-src " + connect + "; "
         "object-src 'none'; "
         "base-uri 'self'; "
         "form-action 'self'; "
         "frame-src 'none'";
}

}  // namespace kalemba
