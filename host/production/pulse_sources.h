// Asks the PulseAudio sound server whether it has a capture source at all. RtAudio's PulseAudio
// API always offers one "default" device, so without this a computer with no microphone would
// open a stream on nothing and record silence.
#pragma once

#include <chrono>

namespace kalemba {

enum class CaptureSources {
  unknown,  // no sound server answered in time (or none runs): the caller cannot tell
  none,     // the server answered and has no source other than the monitors of its outputs
  present,  // at least one real capture source
};

// Connects to the user's sound server (never starting one) and lists its sources; a monitor
// (the sound going to an output) is not a microphone.
CaptureSources find_capture_sources(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

}  // namespace kalemba
