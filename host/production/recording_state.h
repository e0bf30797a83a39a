// The current recording, if any: at most one at a time, for the life of the process.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "../managed_state.h"
#include "one_shot.h"

namespace kalemba {

struct StopSignal {};

// A microphone capture in progress, from a successful start_recording until a stop or a
// cancel takes it. Its capture thread is reached only through these two channel ends.
struct ActiveRecording {
  Sender<StopSignal> stop;
  Receiver<std::vector<float>> samples;  // mono, at sample_rate
  std::uint32_t sample_rate = 0;         // Hz, as the capture thread reported it
};

using RecordingState = ManagedState<std::optional<ActiveRecording>>;

}  // namespace kalemba
