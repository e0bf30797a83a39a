// The application handle: what every command and start-up action reaches the process through.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "bridge.h"
#include "build_config.h"
#include "platform/platform.h"
#include "production/recording_state.h"
#include "production/speech_model.h"
#include "resources/active_downloads.h"
#include "task_pool.h"

namespace kalemba {

class AppHandle {
 public:
  AppHandle(const BuildConfig& config, platform::Platform& platform)
      : config_(config), platform_(platform), pool_(std::max(4u, std::thread::hardware_concurrency())) {}

  const BuildConfig& config() const { return config_; }
  platform::Platform& platform() { return platform_; }
  TaskPool& pool() { return pool_; }
  TaskPool& serial() { return serial_; }
  Result<std::filesystem::path> data_dir() { return platform_.data_dir(); }

  // The three managed states, created in this order at start.
  RecordingState& recording() { return recording_; }
  SpeechModel& speech_model() { return speech_model_; }
  ActiveDownloads& downloads() { return downloads_; }

  // Start-up actions run once, in order, when the event loop starts.
  void on_startup(std::function<void(AppHandle&)> action) { startup_.push_back(std::move(action)); }
  // An action that fails does not stop the others: the hook itself always succeeds.
  void run_startup_actions() {
    for (auto& action : startup_) {
      try {
        action(*this);
      } catch (...) {
      }
    }
  }

 private:
  const BuildConfig& config_;
  platform::Platform& platform_;
  RecordingState recording_;
  SpeechModel speech_model_;
  ActiveDownloads downloads_;
  // Declared after the states, so destroyed before them: a command still running when the
  // window closes finishes against live states, and queued ones are dropped.
  TaskPool pool_;
  TaskPool serial_{1};
  std::vector<std::function<void(AppHandle&)>> startup_;
};

// The dispatcher the bridges use: the app's task pool, the platform's main thread and page.
Dispatcher dispatcher_for(AppHandle& app);

// Starts the application and runs it until the window closes; returns the exit code.
int run_application(const BuildConfig& config);

}  // namespace kalemba
