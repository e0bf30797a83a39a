// The three recording commands of the bridge (start_recording, cancel_recording,
// stop_recording_and_transcribe), the background preload of the speech model at start, and
// its reload after a new model file has been installed.
#pragma once

#include <memory>

#include "../bridge.h"
#include "../resources/resource_key.h"
#include "audio_input.h"
#include "capture.h"
#include "recording_state.h"
#include "speech_model.h"

namespace kalemba {

class AppHandle;

// What the recording commands work with.
struct Production {
  RecordingState& recording;
  SpeechModel& speech_model;
  DataDirSource data_dir;
  std::shared_ptr<AudioLayer> audio;
  CaptureTimings timings{};
};

void register_recording_commands(Bridge& bridge, std::shared_ptr<Production> production);

// The application's wiring: the commands on the system microphone, preload_model as a
// start-up action, and reload_model as the hook a finished model download runs.
void register_production_commands(Bridge& bridge, AppHandle& app);

}  // namespace kalemba
