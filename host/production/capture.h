// Microphone capture: start_recording opens the default microphone on a capture thread of its
// own, cancel_recording drops the recording, and finish_recording (the first half of
// stop_recording_and_transcribe) takes the samples back as 16 000 Hz mono.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "../result.h"
#include "audio_input.h"
#include "recording_state.h"

namespace kalemba {

struct CaptureTimings {
  std::chrono::milliseconds ready_wait{5000};    // start_recording waits this long for the microphone
  std::chrono::milliseconds samples_wait{5000};  // a stop waits this long for the samples
  std::chrono::milliseconds longest{12000};      // the capture thread stops by itself after this
};

// Resolves once the microphone records; "recording_active", "mic_timeout", "no_mic",
// "mic_config: …", "mic_open: …", "mic_start: …" or "state_locked" otherwise.
Status start_recording(RecordingState& state, std::shared_ptr<AudioLayer> audio,
                       const CaptureTimings& timings = {});

// Drops the recording, if any; never fails.
void cancel_recording(RecordingState& state);

// Stops the recording and answers its samples at 16 000 Hz: "no_recording", "recording_stop",
// "no_speech" (under a quarter of a second) or "state_locked" otherwise.
Result<std::vector<float>> finish_recording(RecordingState& state, const CaptureTimings& timings = {});

// The capture callback's work: appends `count` interleaved samples of `channels` channels as
// mono, each frame the mean of its samples (a short last frame is still divided by `channels`).
void append_mono(std::vector<float>& out, unsigned channels, const float* samples, std::size_t count);

}  // namespace kalemba
