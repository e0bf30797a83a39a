// The four resource commands of the bridge: resources_catalog, resources_installed,
// download_resource and read_resource, with their argument declarations.
#pragma once

#include <memory>

#include "../bridge.h"
#include "download.h"

namespace kalemba {

// Refuses an `entry` argument that does not decode exactly as a catalogue entry.
std::optional<std::string> is_catalog_entry(const Json& value);

void register_resource_commands(Bridge& bridge, std::shared_ptr<const ResourceContext> context);

}  // namespace kalemba
