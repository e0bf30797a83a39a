#include "capture.h"

#include <thread>
#include <utility>

#include "resample.h"

namespace kalemba {

namespace {

using ReadyMessage = Result<std::uint32_t>;  // the stream's rate, or an error text

// Shared by the capture thread and the capture callback; a holder that failed leaves it
// unusable, and the recording then yields nothing.
using CaptureBuffer = ManagedState<std::vector<float>>;

void capture(std::shared_ptr<AudioLayer> audio, Sender<ReadyMessage> ready, Receiver<StopSignal> stop,
             Sender<std::vector<float>> samples, std::chrono::milliseconds longest) {
  std::unique_ptr<InputDevice> device = audio->default_input_device();
  if (!device) {
    ready.send(error("no_mic"));
    return;
  }
  Result<InputConfig> config = device->default_config();
  if (!config) {
    ready.send(error("mic_config", config.error()));
    return;
  }
  const InputConfig cfg = config.value();
  if (cfg.sample_rate == 0) {  // nothing could be measured or resampled at 0 Hz
    ready.send(error("mic_config", "the device reports no sample rate"));
    return;
  }

  auto buffer = std::make_shared<CaptureBuffer>();
  // Room for the longest recording, so that the delivery thread only appends.
  (void)buffer->with([&](std::vector<float>& s) {
    s.reserve(static_cast<std::size_t>(cfg.sample_rate) * (longest.count() / 1000 + 1));
  });
  auto opened = device->open(cfg, [buffer, channels = cfg.channels](const float* data, std::size_t count) {
    (void)buffer->with([&](std::vector<float>& s) { append_mono(s, channels, data, count); });
  });
  if (!opened) {
    ready.send(error("mic_open", opened.error()));
    return;
  }
  std::unique_ptr<InputStream> stream = std::move(opened).value();
  if (Status started = stream->start(); !started) {
    ready.send(error("mic_start", started.error()));
    stream->close();
    return;
  }
  ready.send(cfg.sample_rate);

  // A stop signal, the stop sender being dropped and the time limit all end the recording.
  (void)stop.receive_for(longest);
  stream->close();

  auto copy = buffer->with([](std::vector<float>& s) { return s; });
  samples.send(copy ? std::move(copy).value() : std::vector<float>{});
}

// An exception must not end the process from this thread: the thread just ends, and its
// dropped channel ends tell the waiting command.
void capture_thread(std::shared_ptr<AudioLayer> audio, Sender<ReadyMessage> ready, Receiver<StopSignal> stop,
                    Sender<std::vector<float>> samples, std::chrono::milliseconds longest) {
  try {
    capture(std::move(audio), std::move(ready), std::move(stop), std::move(samples), longest);
  } catch (...) {
  }
}

template <class T>
Result<T> flatten(Result<Result<T>> nested) {
  if (!nested) return std::move(nested).take_error();
  return std::move(nested).value();
}

}  // namespace

void append_mono(std::vector<float>& out, unsigned channels, const float* samples, std::size_t count) {
  if (channels < 2) {
    out.insert(out.end(), samples, samples + count);
    return;
  }
  const float divisor = static_cast<float>(channels);
  for (std::size_t i = 0; i < count; i += channels) {
    float sum = 0.0f;
    for (std::size_t c = i; c < count && c < i + channels; ++c) sum += samples[c];
    out.push_back(sum / divisor);
  }
}

Status start_recording(RecordingState& state, std::shared_ptr<AudioLayer> audio, const CaptureTimings& timings) {
  // The lock is held through the wait for the microphone: a stop or cancel waits for it.
  return flatten(state.with([&](std::optional<ActiveRecording>& current) -> Status {
    if (current) return error("recording_active");
    auto ready = one_shot<ReadyMessage>();
    auto stop = one_shot<StopSignal>();
    auto samples = one_shot<std::vector<float>>();
    std::thread(capture_thread, std::move(audio), std::move(ready.sender), std::move(stop.receiver),
                std::move(samples.sender), timings.longest)
        .detach();

    std::optional<ReadyMessage> message = ready.receiver.receive_for(timings.ready_wait);
    if (!message) return error("mic_timeout");
    if (!*message) return std::move(*message).take_error();
    current.emplace(ActiveRecording{std::move(stop.sender), std::move(samples.receiver), message->value()});
    return ok_status();
  }));
}

void cancel_recording(RecordingState& state) {
  (void)state.with([](std::optional<ActiveRecording>& current) {
    if (!current) return;
    current->stop.send(StopSignal{});
    current.reset();  // its samples are discarded; the capture thread closes the stream and ends
  });
}

Result<std::vector<float>> finish_recording(RecordingState& state, const CaptureTimings& timings) {
  auto taken = state.with([](std::optional<ActiveRecording>& current) {
    std::optional<ActiveRecording> out = std::move(current);
    current.reset();
    return out;
  });
  if (!taken) return std::move(taken).take_error();
  if (!taken.value()) return error("no_recording");
  ActiveRecording recording = std::move(*taken.value());

  recording.stop.send(StopSignal{});
  std::optional<std::vector<float>> samples = recording.samples.receive_for(timings.samples_wait);
  if (!samples) return error("recording_stop");
  const std::uint32_t rate = recording.sample_rate;
  if (samples->size() < rate / 4) return error("no_speech");
  if (!samples->empty() && rate != kRecogniserRate) return resample_to_16k(*samples, rate);
  return std::move(*samples);
}

}  // namespace kalemba
