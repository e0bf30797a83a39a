/*
 * Makes native_origins() return the custom-scheme pair, a constant that outlives callers.
 */
#include "web_routes.h"

namespace kalemba::platform {

const WebOrigins& native_origins() { return kLinuxOrigins; }

}  // namespace kalemba::platform
