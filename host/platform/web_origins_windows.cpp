/*
 * Makes native_origins() return the https pair, a constant that outlives callers.
 */
#include "web_routes.h"

namespace kalemba::platform {

const WebOrigins& native_origins() { return kWindowsOrigins; }

}  // namespace kalemba::platform
