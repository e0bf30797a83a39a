#include "csp.h"

namespace kalemba {

std::string content_security_policy(const std::vector<std::string>& script_hashes, std::string_view ipc_origin) {
  std::string scripts = "'self'";
  for (const auto& h : script_hashes) scripts += " 'sha256-" + h + "'";
  // Styles come from the bundled style sheets; Vue's style bindings write through the CSSOM,
  // which the policy does not govern, so no inline style is needed. Fonts and pictures are
  // files of the bundle; clips play from object URLs of voice-pack bytes. Requests go to the
  // bridge; reading the page's own files ('self') reaches nothing the page cannot load anyway.
  return "default-src 'self'; "
         "script-src " + scripts + "; "
         "style-src 'self'; "
         "img-src 'self'; "
         "font-src 'self'; "
         "media-src blob:; "
         "connect-src 'self' " + std::string(ipc_origin) + "; "
         "object-src 'none'; "
         "base-uri 'self'; "
         "form-action 'self'; "
         "frame-src 'none'";
}

}  // namespace kalemba
