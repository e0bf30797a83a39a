// The microphone on Windows (WASAPI). The tests of the system's microphone run under Wine, whose
// audio driver takes its devices from PulseAudio, in the environment that
// tools/wine/with-pulse.sh sets up and names in KALEMBA_TEST_CAPTURE_SOURCE:
//   "sine"  a private sound server whose default source carries a 440 Hz tone;
//   "none"  no audio device at all (Wine offers a default capture device whenever a sound server
//           answers, if only the monitor of an output, so "none" means no server and no ALSA
//           device either).
// Without the variable they are skipped: a plain run cannot know what the computer has. So one
// full run is two runs of the program:
//   tools/wine/with-pulse.sh wine64 kalemba_host_tests.exe
//   tools/wine/with-pulse.sh --no-source wine64 kalemba_host_tests.exe --gtest_filter='WindowsMicrophone*'
#include "audio_input_windows.h"

#include <audioclient.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "capture.h"

namespace kalemba {
namespace {

using namespace std::chrono_literals;

constexpr GUID kSubtypePcm = {WAVE_FORMAT_PCM, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kSubtypeFloat = {WAVE_FORMAT_IEEE_FLOAT, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kSubtypeAlaw = {WAVE_FORMAT_ALAW, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

WAVEFORMATEXTENSIBLE format(WORD tag, WORD channels, WORD bits, GUID subformat = GUID{}) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = tag;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = 48000;
  f.Format.wBitsPerSample = bits;
  f.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.Format.nAvgBytesPerSec = f.Format.nSamplesPerSec * f.Format.nBlockAlign;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    f.Samples.wValidBitsPerSample = bits;
    f.SubFormat = subformat;
  }
  return f;
}

TEST(WasapiMixFormat, TheLayerRecordsFloatAndSixteenBitSamplesOnly) {
  struct Case {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
    std::optional<MixSample> sample;
    const char* refusal;  // a part of the description when refused
  };
  auto cut_short = format(WAVE_FORMAT_EXTENSIBLE, 2, 32, kSubtypeFloat);
  cut_short.Format.cbSize = 0;
  auto padded = format(WAVE_FORMAT_IEEE_FLOAT, 2, 32);
  padded.Format.nBlockAlign = 12;
  const Case cases[] = {
      {"float", format(WAVE_FORMAT_IEEE_FLOAT, 2, 32), MixSample::float32, ""},
      {"extensible float", format(WAVE_FORMAT_EXTENSIBLE, 6, 32, kSubtypeFloat), MixSample::float32, ""},
      {"16-bit", format(WAVE_FORMAT_PCM, 1, 16), MixSample::int16, ""},
      {"extensible 16-bit", format(WAVE_FORMAT_EXTENSIBLE, 2, 16, kSubtypePcm), MixSample::int16, ""},
      {"24-bit", format(WAVE_FORMAT_PCM, 2, 24), std::nullopt, "24-bit integer samples"},
      {"extensible 32-bit integers", format(WAVE_FORMAT_EXTENSIBLE, 2, 32, kSubtypePcm), std::nullopt,
       "32-bit integer samples"},
      {"64-bit float", format(WAVE_FORMAT_IEEE_FLOAT, 2, 64), std::nullopt, "64-bit floating-point samples"},
      {"A-law", format(WAVE_FORMAT_ALAW, 1, 8), std::nullopt, "unknown format tag 0x0006"},
      {"extensible A-law", format(WAVE_FORMAT_EXTENSIBLE, 1, 8, kSubtypeAlaw), std::nullopt,
       "neither integer nor floating-point"},
      {"extensible without its extension", cut_short, std::nullopt, "cut short"},
      {"no channel", format(WAVE_FORMAT_IEEE_FLOAT, 0, 32), std::nullopt, "no channel"},
      {"padded frames", padded, std::nullopt, "12 bytes for 2 samples of 32 bits"},
  };
  for (const auto& c : cases) {
    auto got = mix_sample(c.format.Format);
    if (c.sample) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      EXPECT_EQ(got.value(), *c.sample) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_NE(got.error().find(c.refusal), std::string::npos) << c.name << ": " << got.error();
    }
  }
}

TEST(WasapiMixFormat, SixteenBitSamplesBecomeFloatsFromAnyAlignment) {
  const std::int16_t in[] = {0, 16384, -32768, 32767, -1};
  BYTE bytes[sizeof in + 1];
  std::memcpy(bytes + 1, in, sizeof in);  // the engine's buffer need not be aligned for 16 bits
  std::vector<float> out = {9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f};  // replaced, not appended to
  int16_to_float(bytes + 1, 5, out);
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f, -1.0f / 32768.0f}));
}

TEST(WasapiErrors, DescriptionsCarryTheMessageAndTheCode) {
  const std::string denied = describe_hresult(E_ACCESSDENIED);
  EXPECT_GT(denied.size(), std::string(" (0x80070005)").size()) << denied;  // a message before the code
  EXPECT_EQ(denied.substr(denied.size() - 13), " (0x80070005)") << denied;
  EXPECT_EQ(denied.find('\n'), std::string::npos) << denied;

  // The audio client's own codes have no system message.
  EXPECT_EQ(describe_hresult(AUDCLNT_E_DEVICE_INVALIDATED), "AUDCLNT_E_DEVICE_INVALIDATED (0x88890004)");
  EXPECT_EQ(describe_hresult(static_cast<HRESULT>(0xA0ED1234)), "error 0xA0ED1234");
}

// ---- the system's microphone under Wine

std::string capture_source() {
  const char* kind = std::getenv("KALEMBA_TEST_CAPTURE_SOURCE");
  return kind ? kind : "";
}

constexpr const char* kNeedsSine = "needs KALEMBA_TEST_CAPTURE_SOURCE=sine (tools/wine/with-pulse.sh)";
constexpr const char* kNeedsNone = "needs KALEMBA_TEST_CAPTURE_SOURCE=none (tools/wine/with-pulse.sh --no-source)";

// Counts what a stream hands on.
struct Tally {
  std::atomic<std::size_t> samples{0};
  std::atomic<std::size_t> loud{0};  // samples above a tenth of full scale

  FrameSink sink() {
    return [this](const float* data, std::size_t count) {
      std::size_t above = 0;
      for (std::size_t i = 0; i < count; ++i) above += std::fabs(data[i]) > 0.1f;
      loud += above;
      samples += count;
    };
  }
};

TEST(WindowsMicrophone, TheDefaultDeviceDeliversTheToneUntilClosed) {
  if (capture_source() != "sine") GTEST_SKIP() << kNeedsSine;
  auto layer = make_system_audio_layer();
  auto device = layer->default_input_device();
  ASSERT_NE(device, nullptr);
  auto config = device->default_config();
  ASSERT_TRUE(config.ok()) << config.error();
  const InputConfig cfg = config.value();
  std::cout << "mix format: " << cfg.channels << " channels, " << cfg.sample_rate << " Hz, 32-bit float\n";
  ASSERT_GT(cfg.channels, 0u);
  ASSERT_GT(cfg.sample_rate, 0u);

  // Shared mode records at the mix format only.
  auto other = device->open(InputConfig{cfg.channels, cfg.sample_rate + 1}, [](const float*, std::size_t) {});
  ASSERT_FALSE(other.ok());
  EXPECT_NE(other.error().find("mix format"), std::string::npos) << other.error();

  Tally tally;
  auto opened = device->open(cfg, tally.sink());
  ASSERT_TRUE(opened.ok()) << opened.error();
  std::unique_ptr<InputStream> stream = std::move(opened).value();
  EXPECT_EQ(tally.samples.load(), 0u);  // nothing before the start
  Status started = stream->start();
  ASSERT_TRUE(started.ok()) << started.error();

  const std::size_t half_second = std::size_t{cfg.sample_rate} * cfg.channels / 2;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (tally.samples < half_second && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  stream->close();
  const std::size_t at_close = tally.samples;
  std::cout << "delivered: " << at_close / cfg.channels << " frames, " << tally.loud << " loud samples\n";
  EXPECT_GE(at_close, half_second);
  EXPECT_EQ(at_close % cfg.channels, 0u);  // whole frames only
  EXPECT_GT(tally.loud.load(), at_close / 4);  // a sine is above a tenth of its peak most of the time

  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(tally.samples.load(), at_close);  // nothing after close()
  stream->close();                             // a second close does nothing
  EXPECT_EQ(stream->start().error(), "the stream is closed");
}

TEST(WindowsMicrophone, ARecordingIsTheToneAtSixteenKilohertz) {
  if (capture_source() != "sine") GTEST_SKIP() << kNeedsSine;
  RecordingState state;
  Status started = start_recording(state, make_system_audio_layer());
  ASSERT_TRUE(started.ok()) << started.error();
  std::this_thread::sleep_for(1000ms);
  auto samples = finish_recording(state);
  ASSERT_TRUE(samples.ok()) << samples.error();
  const std::vector<float>& s = samples.value();
  ASSERT_GE(s.size(), 16000u / 2);
  // 440 Hz crosses zero 880 times a second, whatever the device's own rate and channels were.
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0.0f) != (s[i] < 0.0f);
  const double per_second = static_cast<double>(crossings) * 16000.0 / static_cast<double>(s.size());
  EXPECT_NEAR(per_second, 880.0, 880.0 * 0.05) << crossings << " crossings in " << s.size() << " samples";
}

TEST(WindowsMicrophone, WithoutACaptureDeviceTheCaptureAnswersNoMic) {
  if (capture_source() != "none") GTEST_SKIP() << kNeedsNone;
  auto layer = make_system_audio_layer();
  EXPECT_EQ(layer->default_input_device(), nullptr);
  RecordingState state;
  Status started = start_recording(state, layer);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "no_mic");
}

}  // namespace
}  // namespace kalemba
