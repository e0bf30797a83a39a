// The host's own commands, registered in the bridge.
#pragma once

#include "bridge.h"

namespace kalemba {

class AppHandle;

void register_commands(Bridge& bridge, AppHandle& app);

}  // namespace kalemba
