/*
 * Drives the recording commands through a real Bridge, with a fake microphone and a dispatcher
 * that runs its jobs inline. The test is one sequence: what a call answers depends on the
 * recording that earlier calls left behind, so the steps cannot be reordered.
 */
#include "production_commands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "fake_audio.h"
#include "test_models.h"

namespace kalemba {
namespace {

TEST(RecordingCommands, ThroughTheBridge) {
  const auto dir = std::filesystem::temp_directory_path() / ("kalemba-commands-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "resources" / "whisper");

  RecordingState recording;
  SpeechModel model;
  auto mic = std::make_shared<testing::FakeMicrophone>();
  mic->config = InputConfig{2, 48000};
  mic->recording.assign(2 * 48000, 0.25f);
  DataDirSource data_dir = [dir]() -> Result<std::filesystem::path> { return dir; };

  int serial_jobs = 0;
  auto now = [](std::function<void()> job) { job(); };
  Dispatcher dispatcher{now, now, [](std::int64_t, const std::string&) {},
                        [&](std::function<void()> job) {
                          ++serial_jobs;
                          job();
                        }};
  Bridge bridge(dispatcher);
  register_recording_commands(bridge, std::make_shared<Production>(Production{recording, model, data_dir, mic}));
  auto call = [&](const char* name, const char* body) {
    Reply reply;
    // The callback writes to a local variable, which works because the inline dispatcher delivers
    // the reply before handle returns.
    bridge.handle(name, body, [&](Reply r) { reply = std::move(r); });
    return reply;
  };
  auto rejection = [](const Reply& r) { return r.rejected() ? Json::parse(r.body).get<std::string>() : ""; };

  EXPECT_EQ(call("cancel_recording", "{}").body, "null");
  EXPECT_EQ(call("start_recording", "{}").body, "null");

  // A missing or unknown language is refused before the recording is touched.
  for (const char* body : {"{}", R"({"lang":"xx"})", R"({"lang":"FR"})"}) {
    Reply r = call("stop_recording_and_transcribe", body);
    EXPECT_EQ(rejection(r).rfind("invalid_args: ", 0), 0u) << body << " " << r.body;
  }
  // Being refused here shows that the three rejected stops left the first recording running.
  EXPECT_EQ(rejection(call("start_recording", "{}")), "recording_active");

  // This stop takes the recording and then fails for want of a model, so the same call repeated
  // finds no recording.
  EXPECT_EQ(rejection(call("stop_recording_and_transcribe", R"({"lang":"fr"})")), "model_missing");
  EXPECT_EQ(rejection(call("stop_recording_and_transcribe", R"({"lang":"fr"})")), "no_recording");

  // No reload is needed: the failed lookup left no model held, so the next transcription looks at
  // the path again.
  std::filesystem::copy_file(test_model(" Bonjour."), dir / "resources" / "whisper" / "ggml-small.bin");
  EXPECT_EQ(call("start_recording", "{}").body, "null");
  Reply text = call("stop_recording_and_transcribe", R"({"lang":"fr"})");
  EXPECT_EQ(text.status, 200);
  EXPECT_EQ(text.body, "\"Bonjour.\"");

  // Cancel, start, the refused second start, two failed stops, start, stop: seven. The three
  // bodies with a bad language never reach the worker.
  EXPECT_EQ(serial_jobs, 7);  // every call that reached a command ran on the serial worker
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kalemba
