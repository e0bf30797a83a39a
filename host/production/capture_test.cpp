/*
 * Runs the capture code against a scripted FakeMicrophone, so that lengths, error texts and thread
 * timing can be checked without a sound device. The first tests call append_mono and
 * resample_to_16k directly; the rest go through start_recording, which leaves an ActiveRecording
 * in a RecordingState, and then finish_recording or cancel_recording, which empties it. The
 * capture runs on a detached thread, so a test keeps its own handle on the microphone and waits
 * for the close there instead of joining.
 */
#include "capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "fake_audio.h"
#include "resample.h"

namespace kalemba {
namespace {

using namespace std::chrono_literals;
using testing::FakeMicrophone;

// A signal whose samples all differ, so that a dropped or shifted sample shows.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  // The sine alone repeats about every 6283 samples; the rising term adds some 0.006 over that
  // stretch, so a shift by a whole period shows too.
  for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(static_cast<float>(i) * 0.001f) + static_cast<float>(i) * 1e-6f;
  return v;
}

std::shared_ptr<FakeMicrophone> microphone(unsigned channels, std::uint32_t rate, std::vector<float> recording = {}) {
  auto mic = std::make_shared<FakeMicrophone>();
  mic->config = InputConfig{channels, rate};
  mic->recording = std::move(recording);
  return mic;
}

// False for an empty state and also for one that can no longer be locked.
bool holds_recording(RecordingState& state) {
  auto held = state.with([](std::optional<ActiveRecording>& r) { return r.has_value(); });
  return held.ok() && held.value();
}

// ---- the capture callback and the resampler on their own

TEST(CaptureCallback, EachFrameBecomesTheMeanOfItsChannels) {
  struct Case {
    unsigned channels;
    std::vector<float> in;
    std::vector<float> out;
  };
  const Case cases[] = {
      {1, {0.25f, -1.0f}, {0.25f, -1.0f}},
      {0, {0.5f}, {0.5f}},                                  // no channel count: passed as mono
      {2, {0.5f, -0.5f, 1.0f, 0.0f}, {0.0f, 0.5f}},
      {3, {3.0f, 3.0f, 3.0f, 1.0f}, {3.0f, 1.0f / 3.0f}},  // a short last frame is still divided by 3
  };
  for (const auto& c : cases) {
    std::vector<float> out = {9.0f};  // appends after what is there
    append_mono(out, c.channels, c.in.data(), c.in.size());
    std::vector<float> expected = {9.0f};
    expected.insert(expected.end(), c.out.begin(), c.out.end());
    EXPECT_EQ(out, expected) << c.channels << " channels";
  }
}

TEST(Resampler, LengthIsRoundedHalfAwayFromZero) {
  struct Case {
    std::uint32_t rate;
    std::size_t in;
    std::size_t out;
  };
  // The exact length is in × 16000 / rate: 3 samples at 32000 Hz give 1.5 and so 2, 1 sample gives
  // 0.5 and so 1, and 2 samples at 96000 Hz give 0.33 and so 0.
  const Case cases[] = {
      {48000, 48000, 16000}, {44100, 44100, 16000}, {32000, 3, 2}, {32000, 1, 1},
      {22050, 1, 1},         {8000, 3, 6},          {96000, 2, 0}, {48000, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resample_to_16k(std::vector<float>(c.in, 0.5f), c.rate).size(), c.out) << c.rate << " Hz, " << c.in;
}

TEST(Resampler, InterpolatesLinearlyAndHoldsTheLastSample) {
  // Each output sample advances half an input sample: positions 0, 0.5, 1 and 1.5. The last lies
  // beyond the input and repeats its final value.
  EXPECT_EQ(resample_to_16k({0.0f, 1.0f}, 8000), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
  auto in = ramp(4800);
  auto out = resample_to_16k(in, 48000);
  ASSERT_EQ(out.size(), 1600u);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], in[3 * i]) << i;  // exactly, f = 0
}

// ---- recordings through start_recording and finish_recording

TEST(Recording, LengthRateAndChannelsOfWhatIsHandedOn) {
  struct Case {
    const char* name;
    unsigned channels;
    std::uint32_t rate;
    std::vector<float> recording;
    std::optional<std::string> error;
    std::size_t samples;
  };
  std::vector<float> stereo;
  for (int i = 0; i < 12000; ++i) stereo.insert(stereo.end(), {0.5f, -0.5f});
  // The quarter-second limit is applied to mono samples before resampling: at 48000 Hz it is
  // 12000, so 11999 are refused and 12000 become 4000. The stereo case holds 24000 interleaved
  // samples, which are 12000 frames and just pass.
  const Case cases[] = {
      {"100 ms at 48 kHz", 1, 48000, ramp(4800), "no_speech", 0},
      {"a quarter second minus one sample", 1, 48000, ramp(11999), "no_speech", 0},
      {"exactly a quarter second", 1, 48000, ramp(12000), std::nullopt, 4000},
      {"one second at 48 kHz", 1, 48000, ramp(48000), std::nullopt, 16000},
      {"one second at 44.1 kHz", 1, 44100, ramp(44100), std::nullopt, 16000},
      {"16 kHz passes unchanged", 1, 16000, ramp(4000), std::nullopt, 4000},
      {"stereo that cancels out", 2, 48000, stereo, std::nullopt, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingState state;
    auto mic = microphone(c.channels, c.rate, c.recording);
    ASSERT_TRUE(start_recording(state, mic).ok());
    // There is no pause after the start, so the expected lengths rely on the fake having handed
    // over its whole recording by the time its stream is closed; the samples are copied right
    // after that.
    auto samples = finish_recording(state);
    EXPECT_FALSE(holds_recording(state));
    EXPECT_TRUE(mic->wait_closed());
    if (c.error) {
      ASSERT_FALSE(samples.ok());
      EXPECT_EQ(samples.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(samples.ok()) << samples.error();
    ASSERT_EQ(samples.value().size(), c.samples);
    if (c.channels == 2) {
      for (float s : samples.value()) ASSERT_EQ(s, 0.0f);
    } else if (c.rate == 16000) {
      EXPECT_EQ(samples.value(), c.recording);
    } else if (c.rate == 48000) {
      // 48000 / 16000 is a whole step of 3, so nothing is interpolated and exact equality holds.
      for (std::size_t i = 0; i < c.samples; ++i) ASSERT_EQ(samples.value()[i], c.recording[3 * i]) << i;
    }
  }
}

TEST(Recording, StartFailuresAnswerTheirTextAndLeaveNoRecording) {
  struct Case {
    std::function<void(FakeMicrophone&)> script;
    std::string error;
    bool opened;  // a stream was opened, and must be closed again
  };
  const Case cases[] = {
      {[](FakeMicrophone& m) { m.present = false; }, "no_mic", false},
      {[](FakeMicrophone& m) { m.config = error("device busy"); }, "mic_config: device busy", false},
      {[](FakeMicrophone& m) { m.config = InputConfig{2, 0}; }, "mic_config: the device reports no sample rate", false},
      {[](FakeMicrophone& m) { m.open_error = "access denied"; }, "mic_open: access denied", false},
      {[](FakeMicrophone& m) { m.start_error = "cannot start"; }, "mic_start: cannot start", true},
  };
  for (const auto& c : cases) {
    RecordingState state;
    auto mic = microphone(1, 48000);
    c.script(*mic);
    Status started = start_recording(state, mic);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), c.error);
    EXPECT_FALSE(holds_recording(state)) << c.error;
    EXPECT_EQ(mic->opened, c.opened ? 1 : 0) << c.error;
    if (c.opened) {
      // The error is sent before the stream is closed, so start_recording can return first and the
      // close has to be waited for.
      EXPECT_TRUE(mic->wait_closed()) << c.error;
    }
  }
}

TEST(Recording, OneRecordingAtATime) {
  RecordingState state;
  auto first = microphone(1, 16000, ramp(8000));
  ASSERT_TRUE(start_recording(state, first).ok());
  // Refused before a capture thread is created, so the second microphone is never touched.
  Status second = start_recording(state, microphone(1, 16000));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "recording_active");

  auto samples = finish_recording(state);  // the first one went on
  ASSERT_TRUE(samples.ok()) << samples.error();
  EXPECT_EQ(samples.value().size(), 8000u);
  EXPECT_TRUE(start_recording(state, microphone(1, 16000)).ok());
  cancel_recording(state);
}

TEST(Recording, CancelDropsTheRecordingAndStopsTheMicrophone) {
  RecordingState state;
  cancel_recording(state);  // nothing to cancel
  auto mic = microphone(1, 48000, ramp(48000));
  mic->endless = true;
  ASSERT_TRUE(start_recording(state, mic).ok());
  cancel_recording(state);
  // cancel_recording only signals the capture thread and does not wait for it.
  EXPECT_TRUE(mic->wait_closed());
  auto after = finish_recording(state);
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), "no_recording");
}

TEST(Recording, MicrophoneThatNeverAnswersTimesOut) {
  RecordingState state;
  auto mic = microphone(1, 48000);
  mic->hold_device = true;
  // The timings are ready_wait, samples_wait and longest, in that order; only the 100 ms matters
  // here.
  auto started = start_recording(state, mic, CaptureTimings{100ms, 5s, 12s});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "mic_timeout");
  EXPECT_FALSE(holds_recording(state));
  // The late capture thread opens the microphone, finds nobody waiting and closes it again.
  mic->device_gate.open();
  // The stop sender went away when start_recording returned, which ends the late thread's wait at
  // once rather than after the 12 s limit.
  EXPECT_TRUE(mic->wait_closed());
}

TEST(Recording, SamplesThatNeverArriveAnswerRecordingStop) {
  RecordingState state;
  auto mic = microphone(1, 48000, ramp(48000));
  // Samples are sent only after close() returns, so holding it keeps them back beyond the 100 ms
  // that finish_recording waits.
  mic->hold_close = true;
  ASSERT_TRUE(start_recording(state, mic, CaptureTimings{5s, 100ms, 12s}).ok());
  auto samples = finish_recording(state, CaptureTimings{5s, 100ms, 12s});
  ASSERT_FALSE(samples.ok());
  EXPECT_EQ(samples.error(), "recording_stop");
  // The recording is taken out of the state before the wait for its samples, so even a failed stop
  // leaves room for a new one.
  EXPECT_FALSE(holds_recording(state));
  mic->close_gate.open();
  EXPECT_TRUE(mic->wait_closed());
}

TEST(Recording, StopsByItselfAtTheLongestLengthAndKeepsWhatItHas) {
  const CaptureTimings timings{5s, 5s, 150ms};
  RecordingState state;
  auto mic = microphone(1, 16000);
  mic->endless = true;
  ASSERT_TRUE(start_recording(state, mic, timings).ok());
  ASSERT_TRUE(mic->wait_closed());  // well before anybody stops it
  const auto length = std::chrono::steady_clock::duration(mic->closed_at - mic->started_at);
  EXPECT_GE(length, 150ms);

  std::this_thread::sleep_for(100ms);  // the learner stops later still
  // Reaching the time limit ends the stream but does not clear the state; that takes a finish or a
  // cancel.
  EXPECT_EQ(start_recording(state, microphone(1, 16000), timings).error(), "recording_active");
  auto samples = finish_recording(state, timings);
  // A quarter second at 16000 Hz is 4000 samples, while 150 ms in real time would bring about
  // 2400, so this relies on the fake delivering faster than real time.
  ASSERT_TRUE(samples.ok()) << samples.error();
  // Mono at 16000 Hz is neither mixed nor resampled, so the two counts must match exactly.
  EXPECT_EQ(samples.value().size(), mic->delivered.load());
  EXPECT_GT(samples.value().size(), 0u);
}

TEST(Recording, UnusableStateAnswersStateLockedButCancelStillSucceeds) {
  RecordingState state;
  (void)state.with([](std::optional<ActiveRecording>&) { throw std::runtime_error("holder failed"); });
  // The exception thrown above leaves the state unusable for good, so the body that would start a
  // capture thread does not run.
  EXPECT_EQ(start_recording(state, microphone(1, 48000)).error(), "state_locked");
  EXPECT_EQ(finish_recording(state).error(), "state_locked");
  cancel_recording(state);
}

}  // namespace
}  // namespace kalemba
