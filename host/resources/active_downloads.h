// The keys of the resources being downloaded right now (at most one download per key).
#pragma once

#include <set>
#include <string>

#include "../managed_state.h"

namespace kalemba {

using ActiveDownloads = ManagedState<std::set<std::string>>;

}  // namespace kalemba
