// The current recording, if any: at most one at a time, for the life of the process.
#pragma once

#include <memory>

#include "../managed_state.h"

namespace kalemba {

class ActiveRecording;  // the microphone capture in progress

using RecordingState = ManagedState<std::shared_ptr<ActiveRecording>>;

}  // namespace kalemba
