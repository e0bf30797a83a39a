// A scripted audio layer for tests: a microphone that is missing, fails at a chosen step,
// hangs until released, or delivers a given recording (then, optionally, an endless stream)
// from a delivery thread of its own, as a real layer does.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio_input.h"

namespace kalemba::testing {

// Holds threads of the fake until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

struct FakeMicrophone : AudioLayer, std::enable_shared_from_this<FakeMicrophone> {
  using Clock = std::chrono::steady_clock;

  // The script.
  bool present = true;
  Result<InputConfig> config = InputConfig{1, 48000};
  std::optional<std::string> open_error;
  std::optional<std::string> start_error;
  std::vector<float> recording;    // interleaved samples, all delivered once the stream starts
  std::size_t frames_per_buffer = 480;
  bool endless = false;            // then keeps delivering buffers of silence until closed
  bool hold_device = false;        // default_input_device waits at device_gate
  bool hold_close = false;         // closing a stream waits at close_gate
  Gate device_gate;
  Gate close_gate;

  // What happened.
  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  std::atomic<std::size_t> delivered{0};  // samples handed to the sink
  std::atomic<Clock::rep> started_at{0};
  std::atomic<Clock::rep> closed_at{0};

  // Waits (up to `limit`) until the stream has been closed by the capture thread.
  bool wait_closed(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto until = Clock::now() + limit;
    while (closed == 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return closed != 0;
  }

  class Stream : public InputStream {
   public:
    Stream(std::shared_ptr<FakeMicrophone> mic, unsigned channels, FrameSink sink)
        : mic_(std::move(mic)), channels_(channels ? channels : 1), sink_(std::move(sink)) {}
    ~Stream() override { close(); }

    Status start() override {
      if (mic_->start_error) return error(*mic_->start_error);
      mic_->started_at = Clock::now().time_since_epoch().count();
      delivery_ = std::thread([this] { deliver(); });
      return ok_status();
    }

    void close() override {
      if (closed_) return;
      closed_ = true;
      if (mic_->hold_close) mic_->close_gate.pass();
      stopping_ = true;
      if (delivery_.joinable()) delivery_.join();
      mic_->closed_at = Clock::now().time_since_epoch().count();
      ++mic_->closed;
    }

   private:
    void deliver() {
      const std::vector<float>& all = mic_->recording;
      const std::size_t step = mic_->frames_per_buffer * channels_;
      for (std::size_t at = 0; at < all.size(); at += step) {  // said before any stop
        std::size_t count = std::min(step, all.size() - at);
        sink_(all.data() + at, count);
        mic_->delivered += count;
      }
      std::vector<float> silence(step, 0.0f);
      while (mic_->endless && !stopping_) {
        sink_(silence.data(), silence.size());
        mic_->delivered += silence.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }

    std::shared_ptr<FakeMicrophone> mic_;
    unsigned channels_;
    FrameSink sink_;
    std::thread delivery_;
    std::atomic<bool> stopping_{false};
    bool closed_ = false;
  };

  class Device : public InputDevice {
   public:
    explicit Device(std::shared_ptr<FakeMicrophone> mic) : mic_(std::move(mic)) {}
    Result<InputConfig> default_config() override { return mic_->config; }
    Result<std::unique_ptr<InputStream>> open(const InputConfig& cfg, FrameSink sink) override {
      if (mic_->open_error) return error(*mic_->open_error);
      ++mic_->opened;
      return std::unique_ptr<InputStream>(std::make_unique<Stream>(mic_, cfg.channels, std::move(sink)));
    }

   private:
    std::shared_ptr<FakeMicrophone> mic_;
  };

  std::unique_ptr<InputDevice> default_input_device() override {
    if (hold_device) device_gate.pass();
    if (!present) return nullptr;
    return std::make_unique<Device>(shared_from_this());
  }
};

}  // namespace kalemba::testing
