// The audio layer as the capture sees it: the system's default input device, its default
// configuration, and an input stream that hands interleaved 32-bit float frames to a callback
// on the layer's own delivery thread. PulseAudio (through RtAudio) backs it on Linux, WASAPI on
// Windows; tests script it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "../result.h"

namespace kalemba {

struct InputConfig {
  unsigned channels = 0;
  std::uint32_t sample_rate = 0;  // Hz
};

// Receives `count` interleaved samples (count / channels frames) on the delivery thread.
using FrameSink = std::function<void(const float* samples, std::size_t count)>;

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Errors carry the layer's description only.
  virtual Status start() = 0;
  // Ends capture; no frame reaches the sink after this has returned. Safe to call twice.
  virtual void close() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  // The device's own channel count and rate; fails (with the layer's description) when they
  // cannot be read or the layer cannot handle the device's native sample type.
  virtual Result<InputConfig> default_config() = 0;
  // Opens a 32-bit float stream at that channel count and rate; errors in the stream are
  // ignored by the layer (delivery just stops).
  virtual Result<std::unique_ptr<InputStream>> open(const InputConfig& config, FrameSink sink) = 0;
};

class AudioLayer {
 public:
  virtual ~AudioLayer() = default;
  // The system's default capture device, or nothing when there is none. Called on the capture
  // thread, one call per recording.
  virtual std::unique_ptr<InputDevice> default_input_device() = 0;
};

// The microphone of this computer (audio_input_linux.cpp, audio_input_windows.cpp).
std::shared_ptr<AudioLayer> make_system_audio_layer();

}  // namespace kalemba
