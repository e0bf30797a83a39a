// The shipped build: no automation.
#include "automation.h"

namespace kalemba::platform::automation {

bool enable(WebKitWebContext*, std::function<WebKitWebView*()>, const Identity&) { return false; }

}  // namespace kalemba::platform::automation
