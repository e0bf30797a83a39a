// The speech model loaded in memory, if any, shared by every transcription: loaded at the
// latest by the first transcription, normally in the background at start, and dropped for a
// reload when a new model file has been installed.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../managed_state.h"
#include "../resources/resource_key.h"

namespace kalemba {

class LoadedModel;  // a whisper.cpp context (whisper_engine.h)

// One mutex around the shared model. It also keeps count of the preload threads it started,
// so that it outlives them.
class SpeechModel : public ManagedState<std::shared_ptr<LoadedModel>> {
 public:
  SpeechModel() = default;
  ~SpeechModel();

  // Returns once no preload thread is running.
  void wait_for_preloads();

 private:
  friend void preload_model(SpeechModel& model, DataDirSource data_dir);
  std::mutex preloads_mutex_;
  std::condition_variable preloads_done_;
  int preloads_running_ = 0;
};

// The held model, or the file at the model's path loaded now (the lock is held through the
// load, so a caller arriving meanwhile waits for it and the file is never loaded twice at
// once). "state_locked", "invalid_key", "disk: …", "model_missing", "model_load: …".
Result<std::shared_ptr<LoadedModel>> ensure_model(SpeechModel& model, const DataDirSource& data_dir);

// Starts a thread that calls ensure_model once and ignores what it answers; returns at once.
void preload_model(SpeechModel& model, DataDirSource data_dir);

// Drops the held model (a transcription running keeps its own reference), then preloads.
void reload_model(SpeechModel& model, DataDirSource data_dir);

// The second half of stop_recording_and_transcribe: the model, then the recognition of the
// 16 000 Hz mono samples in `lang`.
Result<std::string> transcribe(SpeechModel& model, const DataDirSource& data_dir,
                               const std::vector<float>& samples, const std::string& lang);

}  // namespace kalemba
