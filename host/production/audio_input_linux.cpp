// The audio layer on RtAudio's PulseAudio API. One RtAudio instance per recording, created on
// the capture thread and shared by the device and its stream.
#include <RtAudio.h>

#include <string>
#include <utility>

#include "audio_input.h"
#include "pulse_sources.h"

namespace kalemba {

namespace {

constexpr RtAudio::Api kApi = RtAudio::LINUX_PULSE;

// RtAudio's "default" buffer size of 0 makes the PulseAudio API fail; 512 frames is about 11 ms
// at 48 kHz.
constexpr unsigned kBufferFrames = 512;

// Stream errors are ignored: when delivery stops the recording keeps what it has.
void ignore_stream_error(RtAudioError::Type, const std::string&) {}

class RtInputStream final : public InputStream {
 public:
  RtInputStream(std::shared_ptr<RtAudio> audio, unsigned channels, FrameSink sink)
      : audio_(std::move(audio)), channels_(channels), sink_(std::move(sink)) {}
  ~RtInputStream() override { close(); }

  static int on_frames(void*, void* input, unsigned frames, double, RtAudioStreamStatus, void* self) {
    auto* stream = static_cast<RtInputStream*>(self);
    if (input) stream->sink_(static_cast<const float*>(input), std::size_t{frames} * stream->channels_);
    return 0;
  }

  Status start() override {
    try {
      audio_->startStream();
      return ok_status();
    } catch (const RtAudioError& e) {
      return error(e.getMessage());
    }
  }

  void close() override {
    try {
      if (audio_->isStreamOpen()) audio_->closeStream();  // stops the delivery thread first
    } catch (const RtAudioError&) {
    }
  }

 private:
  std::shared_ptr<RtAudio> audio_;
  unsigned channels_;
  FrameSink sink_;
};

class RtInputDevice final : public InputDevice {
 public:
  RtInputDevice(std::shared_ptr<RtAudio> audio, unsigned id) : audio_(std::move(audio)), id_(id) {}

  Result<InputConfig> default_config() override {
    try {
      RtAudio::DeviceInfo info = audio_->getDeviceInfo(id_);
      if (!info.probed) return error("the default input device could not be probed");
      if (info.nativeFormats == 0) return error("the device's native sample format is not supported");
      std::uint32_t rate = info.preferredSampleRate;
      if (rate == 0 && !info.sampleRates.empty()) rate = info.sampleRates.back();
      return InputConfig{info.inputChannels, rate};
    } catch (const RtAudioError& e) {
      return error(e.getMessage());
    }
  }

  Result<std::unique_ptr<InputStream>> open(const InputConfig& config, FrameSink sink) override {
    auto stream = std::make_unique<RtInputStream>(audio_, config.channels, std::move(sink));
    RtAudio::StreamParameters input;
    input.deviceId = id_;
    input.nChannels = config.channels;
    input.firstChannel = 0;
    unsigned frames = kBufferFrames;
    try {
      audio_->openStream(nullptr, &input, RTAUDIO_FLOAT32, config.sample_rate, &frames,
                         &RtInputStream::on_frames, stream.get(), nullptr, &ignore_stream_error);
    } catch (const RtAudioError& e) {
      return error(e.getMessage());
    }
    return std::unique_ptr<InputStream>(std::move(stream));
  }

 private:
  std::shared_ptr<RtAudio> audio_;
  unsigned id_;
};

class RtAudioLayer final : public AudioLayer {
 public:
  std::unique_ptr<InputDevice> default_input_device() override {
    // The PulseAudio API names a default device even when the server has nothing to record
    // from but the monitors of its outputs: ask the server itself. When none answers, RtAudio
    // has its say as before.
    if (find_capture_sources() == CaptureSources::none) return nullptr;
    try {
      auto audio = std::make_shared<RtAudio>(kApi);
      audio->showWarnings(false);
      if (audio->getDeviceCount() == 0) return nullptr;
      unsigned id = audio->getDefaultInputDevice();
      // With no capture device the API still names an index (0): one without input channels.
      RtAudio::DeviceInfo info = audio->getDeviceInfo(id);
      if (info.probed && info.inputChannels == 0) return nullptr;
      return std::make_unique<RtInputDevice>(std::move(audio), id);
    } catch (const RtAudioError&) {
      return nullptr;
    }
  }
};

}  // namespace

std::shared_ptr<AudioLayer> make_system_audio_layer() { return std::make_shared<RtAudioLayer>(); }

}  // namespace kalemba
