// The audio layer on WASAPI: the default capture endpoint in shared mode at its own mix format,
// driven by the audio engine's "data ready" event, with a delivery thread per stream that drains
// the capture buffer and hands the frames on as 32-bit float.
#include "audio_input_windows.h"
#include "../windows_text.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <objbase.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "audio_input.h"

namespace kalemba {

namespace {

// WAVEFORMATEXTENSIBLE sub-formats: the base GUID with the plain format tag as its first field.
constexpr GUID kSubtypePcm = {WAVE_FORMAT_PCM, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kSubtypeFloat = {WAVE_FORMAT_IEEE_FLOAT, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The shared-mode buffer the engine fills between two wake-ups of the delivery thread (100 ns
// units): 100 ms leaves room for a late thread without losing frames.
constexpr REFERENCE_TIME kBufferDuration = 1'000'000;

// The delivery thread also drains the buffer when no event came for this long, in case a
// driver does not signal it.
constexpr DWORD kIdleWaitMs = 500;

std::string hex_code(HRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// The audio client's errors have no text in the system's message table.
const char* audio_client_error_name(HRESULT code) {
  switch (code) {
    case AUDCLNT_E_NOT_INITIALIZED: return "AUDCLNT_E_NOT_INITIALIZED";
    case AUDCLNT_E_ALREADY_INITIALIZED: return "AUDCLNT_E_ALREADY_INITIALIZED";
    case AUDCLNT_E_WRONG_ENDPOINT_TYPE: return "AUDCLNT_E_WRONG_ENDPOINT_TYPE";
    case AUDCLNT_E_DEVICE_INVALIDATED: return "AUDCLNT_E_DEVICE_INVALIDATED";
    case AUDCLNT_E_NOT_STOPPED: return "AUDCLNT_E_NOT_STOPPED";
    case AUDCLNT_E_UNSUPPORTED_FORMAT: return "AUDCLNT_E_UNSUPPORTED_FORMAT";
    case AUDCLNT_E_DEVICE_IN_USE: return "AUDCLNT_E_DEVICE_IN_USE";
    case AUDCLNT_E_ENDPOINT_CREATE_FAILED: return "AUDCLNT_E_ENDPOINT_CREATE_FAILED";
    case AUDCLNT_E_SERVICE_NOT_RUNNING: return "AUDCLNT_E_SERVICE_NOT_RUNNING";
    case AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED: return "AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED";
    case AUDCLNT_E_EVENTHANDLE_NOT_SET: return "AUDCLNT_E_EVENTHANDLE_NOT_SET";
    case AUDCLNT_E_BUFFER_SIZE_ERROR: return "AUDCLNT_E_BUFFER_SIZE_ERROR";
    case AUDCLNT_E_CPUUSAGE_EXCEEDED: return "AUDCLNT_E_CPUUSAGE_EXCEEDED";
    case AUDCLNT_E_BUFFER_ERROR: return "AUDCLNT_E_BUFFER_ERROR";
    case AUDCLNT_E_RESOURCES_INVALIDATED: return "AUDCLNT_E_RESOURCES_INVALIDATED";
    default: return nullptr;
  }
}

// ---- COM ownership

// The calling thread in the multithreaded apartment for the life of this object.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  // A thread that its owner had already made single-threaded can still make these calls.
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  Error failure() const { return error("COM could not be initialised: " + describe_hresult(result_)); }

 private:
  HRESULT result_;
};

// Keeps the multithreaded apartment alive while a device or stream holds COM objects, from
// whichever thread they are last released.
class MtaHold {
 public:
  static std::shared_ptr<MtaHold> acquire(HRESULT& result) {
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    result = CoIncrementMTAUsage(&cookie);
    if (FAILED(result)) return nullptr;
    return std::shared_ptr<MtaHold>(new MtaHold(cookie));
  }
  MtaHold(const MtaHold&) = delete;
  MtaHold& operator=(const MtaHold&) = delete;
  ~MtaHold() { CoDecrementMTAUsage(cookie_); }

 private:
  explicit MtaHold(CO_MTA_USAGE_COOKIE cookie) : cookie_(cookie) {}
  CO_MTA_USAGE_COOKIE cookie_;
};

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For a call that creates the object into the pointer.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

 private:
  T* p_ = nullptr;
};

struct CoTaskMemFreer {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};
using MixFormat = std::unique_ptr<WAVEFORMATEX, CoTaskMemFreer>;

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Error failed(const char* what, HRESULT code) { return error(std::string(what) + ": " + describe_hresult(code)); }

Result<ComPtr<IAudioClient>> activate_client(IMMDevice& device) {
  ComPtr<IAudioClient> client;
  HRESULT hr = device.Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.put_void());
  if (FAILED(hr)) return failed("the audio client could not be created", hr);
  return client;
}

Result<MixFormat> mix_format_of(IAudioClient& client) {
  WAVEFORMATEX* format = nullptr;
  HRESULT hr = client.GetMixFormat(&format);
  if (FAILED(hr) || !format) return failed("the device's mix format could not be read", hr);
  return MixFormat(format);
}

// ---- the stream

class WasapiStream final : public InputStream {
 public:
  WasapiStream(std::shared_ptr<MtaHold> mta, ComPtr<IAudioClient> client, ComPtr<IAudioCaptureClient> capture,
               Handle data_ready, Handle stop, MixSample sample, unsigned channels, FrameSink sink)
      : mta_(std::move(mta)),
        client_(std::move(client)),
        capture_(std::move(capture)),
        data_ready_(std::move(data_ready)),
        stop_(std::move(stop)),
        sample_(sample),
        channels_(channels),
        sink_(std::move(sink)) {}
  ~WasapiStream() override { close(); }

  Status start() override {
    if (closed_) return error("the stream is closed");
    if (started_) return ok_status();
    ComApartment com;
    if (!com.usable()) return com.failure();
    HRESULT hr = client_->Start();
    if (FAILED(hr)) return failed("the stream could not be started", hr);
    started_ = true;
    try {
      delivery_ = std::thread([this] { deliver(); });
    } catch (const std::system_error& e) {
      return error(std::string("the delivery thread could not be started: ") + e.what());
    }
    return ok_status();
  }

  void close() override {
    if (closed_.exchange(true)) return;
    ComApartment com;
    if (delivery_.joinable()) {
      SetEvent(stop_.get());
      delivery_.join();  // no frame reaches the sink after this
    }
    if (started_) client_->Stop();
    capture_.reset();
    client_.reset();
  }

 private:
  void deliver() {
    ComApartment com;
    if (!com.usable()) return;
    HANDLE events[2] = {stop_.get(), data_ready_.get()};
    for (;;) {
      const DWORD woken = WaitForMultipleObjects(2, events, FALSE, kIdleWaitMs);
      if (woken != WAIT_OBJECT_0 + 1 && woken != WAIT_TIMEOUT) return;  // closing, or the wait failed
      if (!drain()) return;  // a failed call (the device went away) ends delivery
    }
  }

  // Hands on every packet the engine holds; false once a call has failed.
  bool drain() {
    for (;;) {
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      HRESULT hr = capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
      if (hr == AUDCLNT_S_BUFFER_EMPTY) return true;
      if (FAILED(hr)) return false;
      const std::size_t count = std::size_t{frames} * channels_;
      bool delivered = true;
      try {
        if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) || !data) {  // the data may be anything: silence is zeros
          converted_.assign(count, 0.0f);
          sink_(converted_.data(), count);
        } else if (sample_ == MixSample::float32) {
          sink_(reinterpret_cast<const float*>(data), count);
        } else {
          int16_to_float(data, count, converted_);
          sink_(converted_.data(), count);
        }
      } catch (...) {
        delivered = false;  // a sink that throws gets nothing more
      }
      if (FAILED(capture_->ReleaseBuffer(frames)) || !delivered) return false;
      if (frames == 0) return true;
    }
  }

  std::shared_ptr<MtaHold> mta_;  // declared first: released after the COM objects
  ComPtr<IAudioClient> client_;
  ComPtr<IAudioCaptureClient> capture_;
  Handle data_ready_;
  Handle stop_;
  MixSample sample_;
  unsigned channels_;
  FrameSink sink_;
  std::vector<float> converted_;  // the delivery thread's own
  std::thread delivery_;
  bool started_ = false;
  std::atomic<bool> closed_{false};
};

// ---- the device

class WasapiDevice final : public InputDevice {
 public:
  WasapiDevice(std::shared_ptr<MtaHold> mta, ComPtr<IMMDevice> device)
      : mta_(std::move(mta)), device_(std::move(device)) {}
  // A device that could not be looked up: its configuration answers why.
  explicit WasapiDevice(Error failure) : failure_(std::move(failure)) {}
  ~WasapiDevice() override {
    ComApartment com;
    device_.reset();
  }

  Result<InputConfig> default_config() override {
    if (failure_) return *failure_;
    ComApartment com;
    if (!com.usable()) return com.failure();
    auto client = activate_client(*device_.get());
    if (!client) return std::move(client).take_error();
    auto format = mix_format_of(*client.value().get());
    if (!format) return std::move(format).take_error();
    const WAVEFORMATEX& mix = *format.value();
    if (auto sample = mix_sample(mix); !sample) return std::move(sample).take_error();
    return InputConfig{mix.nChannels, static_cast<std::uint32_t>(mix.nSamplesPerSec)};
  }

  Result<std::unique_ptr<InputStream>> open(const InputConfig& config, FrameSink sink) override {
    if (failure_) return *failure_;
    ComApartment com;
    if (!com.usable()) return com.failure();
    auto client = activate_client(*device_.get());
    if (!client) return std::move(client).take_error();
    IAudioClient& audio = *client.value().get();
    auto format = mix_format_of(audio);
    if (!format) return std::move(format).take_error();
    const WAVEFORMATEX& mix = *format.value();
    auto sample = mix_sample(mix);
    if (!sample) return std::move(sample).take_error();
    // Shared mode records at the engine's mix format only.
    if (config.channels != mix.nChannels || config.sample_rate != mix.nSamplesPerSec)
      return error("the device's mix format changed to " + std::to_string(mix.nChannels) + " channels at " +
                   std::to_string(mix.nSamplesPerSec) + " Hz");

    HRESULT hr = audio.Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kBufferDuration, 0,
                                  &mix, nullptr);
    if (FAILED(hr)) return failed("the stream could not be set up", hr);
    Handle data_ready(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!data_ready || !stop) return failed("no event could be created", HRESULT_FROM_WIN32(GetLastError()));
    hr = audio.SetEventHandle(data_ready.get());
    if (FAILED(hr)) return failed("the stream's event could not be set", hr);
    ComPtr<IAudioCaptureClient> capture;
    hr = audio.GetService(__uuidof(IAudioCaptureClient), capture.put_void());
    if (FAILED(hr)) return failed("the capture service could not be reached", hr);

    return std::unique_ptr<InputStream>(std::make_unique<WasapiStream>(
        mta_, std::move(client).value(), std::move(capture), std::move(data_ready), std::move(stop),
        sample.value(), mix.nChannels, std::move(sink)));
  }

 private:
  std::shared_ptr<MtaHold> mta_;  // declared first: released after the device
  ComPtr<IMMDevice> device_;
  std::optional<Error> failure_;
};

class WasapiLayer final : public AudioLayer {
 public:
  std::unique_ptr<InputDevice> default_input_device() override {
    ComApartment com;
    if (!com.usable()) return std::make_unique<WasapiDevice>(com.failure());
    HRESULT hr = S_OK;
    std::shared_ptr<MtaHold> mta = MtaHold::acquire(hr);
    if (!mta) return std::make_unique<WasapiDevice>(failed("COM could not be kept running", hr));

    ComPtr<IMMDeviceEnumerator> devices;
    hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                          devices.put_void());
    if (FAILED(hr)) return std::make_unique<WasapiDevice>(failed("the audio devices could not be listed", hr));
    ComPtr<IMMDevice> device;
    hr = devices->GetDefaultAudioEndpoint(eCapture, eConsole, device.put());
    if (hr == E_NOTFOUND || (SUCCEEDED(hr) && !device)) return nullptr;  // no active microphone
    if (FAILED(hr)) return std::make_unique<WasapiDevice>(failed("the default microphone could not be found", hr));
    return std::make_unique<WasapiDevice>(std::move(mta), std::move(device));
  }
};

}  // namespace

Result<MixSample> mix_sample(const WAVEFORMATEX& format) {
  WORD tag = format.wFormatTag;
  const WORD bits = format.wBitsPerSample;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    if (format.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
      return error("the device's mix format is cut short");
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
    if (IsEqualGUID(extensible.SubFormat, kSubtypeFloat)) {
      tag = WAVE_FORMAT_IEEE_FLOAT;
    } else if (IsEqualGUID(extensible.SubFormat, kSubtypePcm)) {
      tag = WAVE_FORMAT_PCM;
    } else {
      return error("the device's mix format is neither integer nor floating-point samples");
    }
  }
  if (format.nChannels == 0) return error("the device's mix format has no channel");
  if (format.nBlockAlign != format.nChannels * (bits / 8))
    return error("the device's mix format does not pack its frames (" + std::to_string(format.nBlockAlign) +
                 " bytes for " + std::to_string(format.nChannels) + " samples of " + std::to_string(bits) + " bits)");
  if (tag == WAVE_FORMAT_IEEE_FLOAT && bits == 32) return MixSample::float32;
  if (tag == WAVE_FORMAT_PCM && bits == 16) return MixSample::int16;
  if (tag == WAVE_FORMAT_IEEE_FLOAT || tag == WAVE_FORMAT_PCM)
    return error("the device's mix format holds " + std::to_string(bits) + "-bit " +
                 (tag == WAVE_FORMAT_PCM ? "integer" : "floating-point") + " samples, which cannot be recorded");
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(tag));
  return error(std::string("the device's mix format has the unknown format tag ") + text);
}

void int16_to_float(const BYTE* data, std::size_t count, std::vector<float>& out) {
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::int16_t sample;
    std::memcpy(&sample, data + 2 * i, 2);  // the buffer need not be aligned for 16-bit reads
    out[i] = static_cast<float>(sample) / 32768.0f;
  }
}

std::string describe_hresult(HRESULT code) {
  std::string text = system_message(static_cast<DWORD>(code));
  if (text.empty()) {
    if (const char* name = audio_client_error_name(code)) text = name;
  }
  return text.empty() ? "error " + hex_code(code) : text + " (" + hex_code(code) + ")";
}

std::shared_ptr<AudioLayer> make_system_audio_layer() { return std::make_shared<WasapiLayer>(); }

}  // namespace kalemba
