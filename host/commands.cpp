#include "commands.h"

#include "app.h"

namespace kalemba {

// Each module adds its commands here as it lands; a name not registered is unknown to the
// bridge.
void register_commands(Bridge& bridge, AppHandle& app) {
  (void)bridge;
  (void)app;
}

}  // namespace kalemba
