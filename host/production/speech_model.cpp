#include "speech_model.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include "../resources/download.h"  // kSpeechModelKey
#include "model_check.h"
#include "whisper_engine.h"

namespace kalemba {

SpeechModel::~SpeechModel() { wait_for_preloads(); }

void SpeechModel::wait_for_preloads() {
  std::unique_lock lock(preloads_mutex_);
  preloads_done_.wait(lock, [&] { return preloads_running_ == 0; });
}

Result<std::shared_ptr<LoadedModel>> ensure_model(SpeechModel& model, const DataDirSource& data_dir) {
  auto held = model.with([&](std::shared_ptr<LoadedModel>& current) -> Result<std::shared_ptr<LoadedModel>> {
    if (current) return current;
    auto path = resource_file(data_dir, kSpeechModelKey);
    if (!path) return std::move(path).take_error();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path.value(), ec)) return error("model_missing");
    // The recogniser trusts the sizes written in the file; a file that does not keep to the
    // model's layout is refused before it reads a byte.
    if (auto checked = check_model_file(path.value()); !checked) return std::move(checked).take_error();
    auto loaded = load_model_file(path.value());
    if (!loaded) return loaded;
    current = loaded.value();
    return current;
  });
  if (!held) return std::move(held).take_error();
  return std::move(held).value();
}

void preload_model(SpeechModel& model, DataDirSource data_dir) {
  {
    std::lock_guard lock(model.preloads_mutex_);
    ++model.preloads_running_;
  }
  auto done = [&model] {
    std::lock_guard lock(model.preloads_mutex_);
    --model.preloads_running_;
    model.preloads_done_.notify_all();  // under the lock: the model may be destroyed right after
  };
  try {
    std::thread([&model, data_dir = std::move(data_dir), done] {
      try {
        (void)ensure_model(model, data_dir);
      } catch (...) {
      }
      done();
    }).detach();
  } catch (...) {
    done();  // no thread: the next transcription loads the model itself
  }
}

void reload_model(SpeechModel& model, DataDirSource data_dir) {
  (void)model.with([](std::shared_ptr<LoadedModel>& current) { current.reset(); });
  preload_model(model, std::move(data_dir));
}

Result<std::string> transcribe(SpeechModel& model, const DataDirSource& data_dir,
                               const std::vector<float>& samples, const std::string& lang) {
  auto loaded = ensure_model(model, data_dir);
  if (!loaded) return std::move(loaded).take_error();
  return recognise(*loaded.value(), samples, lang);
}

}  // namespace kalemba
